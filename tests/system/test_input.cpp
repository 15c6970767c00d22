// The input device seen from outside: real key, pointer and button events
// from the X server's test extension reach a running deliverable's guest,
// which records every key code it takes; a window-manager close request
// gives code 6 and the process runs on; without a display nothing arrives.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/guest_program.h"
#include "tests/support/deliverables.h"
#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/guest_map.h"
#include "tests/support/polling.h"
#include "tests/support/windowed_engine.h"
#include "tests/support/x_window.h"

namespace system_test {
namespace {

using Ref = GuestProgram::Ref;

Ref at(std::uint64_t address) { return GuestProgram::at(static_cast<std::int64_t>(address)); }

constexpr std::uint64_t variables = 0x100000;
constexpr std::uint64_t count_word = 0x180000;  // how many codes the guest took
constexpr std::uint64_t records = 0x200000;     // the codes, one word each

constexpr std::int64_t minus_one_fixed = static_cast<std::int64_t>(0xFFFFFFFF00000000);

// Waits for a nonzero key register, appends the code to the records, takes
// it by writing zero and counts it; then announces a frame, so that the
// video thread redraws and reads what the window connection has received.
GuestProgram key_recorder() {
    GuestProgram g;
    Ref negative_code = at(variables), code = at(variables + 8), negative_pointer = at(variables + 16);
    g.set(negative_pointer, -static_cast<std::int64_t>(records));
    Ref wait = g.bound();
    g.clear(negative_code);
    g.subleq(at(guest_map::key_register_word), negative_code);
    g.clear(code);
    g.subleq(negative_code, code, wait);
    Ref store = g.label();
    g.clear(GuestProgram::offset(store, 8));
    g.subleq(negative_pointer, GuestProgram::offset(store, 8));
    g.bind(store);
    g.subleq(negative_code, at(0));
    g.subleq(g.constant(8), negative_pointer);
    g.clear(at(guest_map::key_register_word));
    g.subleq(g.constant(-1), at(count_word));
    g.subleq(g.constant(-1), at(guest_map::frame_word));
    g.jump(wait);
    g.finish();
    return g;
}

// Gives the X server at `display` the keyboard layout.
void set_layout(const std::string& display, const char* layout) {
    const std::string command = "setxkbmap -display '" + display + "' " + layout;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("setxkbmap failed");
}

// A keycode without symbols, bound to lower and upper keysym.
KeyCode bind_spare_key(Display* display, KeySym lower, KeySym upper) {
    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    for (int code = max_code; code >= min_code; --code) {
        const KeySym* syms = map + (code - min_code) * per_code;
        if (std::all_of(syms, syms + per_code, [](KeySym s) { return s == NoSymbol; })) {
            XFree(map);
            KeySym pair[2] = {lower, upper};
            XChangeKeyboardMapping(display, code, 2, pair, 1);
            XSync(display, False);
            return static_cast<KeyCode>(code);
        }
    }
    XFree(map);
    throw std::runtime_error("no spare keycode");
}

// A deliverable running the key recorder in the window of a private X
// server, with keyboard focus on its window and its input thread running.
class InputRun {
public:
    // `layout`: an XKB layout for the server's keyboard, or none for its own.
    explicit InputRun(const Deliverable& deliverable, const char* layout = nullptr) : tree_(deliverable) {
        // Before the program reads the keyboard map.
        if (layout) set_layout(DisplayString(display()), layout);
        double_acute_key = bind_spare_key(display(), XK_odoubleacute, XK_Odoubleacute);
        tree_.write_boot_image(key_recorder());
        window_.start(tree_);
        let_input_loop_run();
    }

    EngineProcess& engine() { return window_.engine(); }
    const RemoteGuestMemory& memory() { return window_.memory(); }
    Display* display() const { return window_.display(); }
    Window window() const { return window_.window(); }
    KeyCode keycode(KeySym keysym) const { return window_.keycode(keysym); }

    // Two full iterations of the input loop pass: the loop rewrites the
    // right button word in each (the right button must be up).
    void let_input_loop_run() {
        for (int i = 0; i < 2; ++i) {
            memory().set_word(guest_map::right_button_word, 7);
            if (!poll_until([&] { return memory().word(guest_map::right_button_word) == 0; }, action_deadline))
                throw std::runtime_error("input loop stalled");
        }
    }

    void key(KeyCode code, bool down) { window_.key(code, down); }
    void tap(KeyCode code) {
        key(code, true);
        key(code, false);
    }
    void request_close() { window_.request_close(); }

    std::int64_t taken() { return memory().word(count_word); }

    // The codes taken from now on, once there are n of them and the loop
    // has passed twice more (so that a late extra code would show).
    template <typename Typing>
    std::vector<std::int64_t> codes_of(Typing typing, std::size_t n) {
        const std::size_t before = static_cast<std::size_t>(taken());
        typing();
        poll_until([&] { return static_cast<std::size_t>(taken()) >= before + n; }, action_deadline);
        let_input_loop_run();
        std::vector<std::int64_t> all = recorded();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    std::vector<std::int64_t> recorded() {
        std::vector<std::int64_t> codes;
        const std::int64_t n = taken();
        for (std::int64_t i = 0; i < n; ++i) codes.push_back(memory().word(records + 8 * static_cast<std::uint64_t>(i)));
        return codes;
    }

    // Presses a key, holds it until the guest has taken a code, releases
    // it and lets the loop settle. Gives the codes taken meanwhile.
    std::vector<std::int64_t> type(KeyCode code) {
        const std::size_t before = static_cast<std::size_t>(taken());
        key(code, true);
        const bool arrived = poll_until([&] { return static_cast<std::size_t>(taken()) > before; }, action_deadline);
        key(code, false);
        let_input_loop_run();
        if (!arrived) return {};
        std::vector<std::int64_t> all = recorded();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    std::vector<std::int64_t> type_with(KeyCode modifier, KeyCode code) {
        key(modifier, true);
        let_input_loop_run();
        std::vector<std::int64_t> codes = type(code);
        key(modifier, false);
        let_input_loop_run();
        return codes;
    }

    void point_at(int x, int y) { window_.point_at(x, y); }
    void button(unsigned number, bool down) { window_.button(number, down); }

    bool word_becomes(std::uint64_t address, std::int64_t value) {
        return engine().wait_for_word(address, value, action_deadline);
    }

    KeyCode double_acute_key = 0;

private:
    EngineTree tree_;
    WindowedEngine window_;
};

using Codes = std::vector<std::int64_t>;

class InputTest : public testing::TestWithParam<Deliverable> {};

TEST_P(InputTest, TypedKeysReachTheGuestAsKeyCodes) {
    InputRun run(GetParam());
    const KeyCode shift = run.keycode(XK_Shift_L);
    EXPECT_EQ(run.type(run.keycode(XK_a)), Codes{'a'});
    EXPECT_EQ(run.type_with(shift, run.keycode(XK_a)), Codes{'A'});
    EXPECT_EQ(run.type(run.keycode(XK_Escape)), Codes{27});
    EXPECT_EQ(run.type(run.keycode(XK_Return)), Codes{13});
    EXPECT_EQ(run.type(run.double_acute_key), Codes{245});
    EXPECT_EQ(run.type_with(shift, run.double_acute_key), Codes{213});

    // Keypad digits whatever Num Lock says.
    const KeyCode keypad_7 = run.keycode(XK_KP_Home), num_lock = run.keycode(XK_Num_Lock);
    EXPECT_EQ(run.type(keypad_7), Codes{'7'});
    EXPECT_EQ(run.type(run.keycode(XK_KP_Delete)), Codes{','});
    run.key(num_lock, true);
    run.key(num_lock, false);
    run.let_input_loop_run();
    EXPECT_EQ(run.type(keypad_7), Codes{'7'});
    run.key(num_lock, true);
    run.key(num_lock, false);
    run.let_input_loop_run();

    // A held arrow streams its repeating code until it is released.
    const KeyCode right = run.keycode(XK_Right);
    const std::size_t before = static_cast<std::size_t>(run.taken());
    run.key(right, true);
    EXPECT_TRUE(poll_until([&] { return static_cast<std::size_t>(run.taken()) >= before + 5; }, action_deadline));
    run.key(right, false);
    run.let_input_loop_run();
    EXPECT_EQ(run.type(run.keycode(XK_Escape)), Codes{27});
    const Codes all = run.recorded();
    ASSERT_GE(all.size(), before + 6);
    EXPECT_TRUE(std::all_of(all.begin() + static_cast<std::ptrdiff_t>(before), all.end() - 1,
                            [](std::int64_t code) { return code == 17; }));
    EXPECT_TRUE(run.engine().running());
}

TEST_P(InputTest, FastTypingLosesNoKey) {
    InputRun run(GetParam());
    // Taps sent back to back: many of them fall into one poll.
    const KeyCode x = run.keycode(XK_x);
    EXPECT_EQ(run.codes_of([&] { for (int i = 0; i < 20; ++i) run.tap(x); }, 20), Codes(20, 'x'));

    // Each key goes down before the previous one is up.
    const KeyCode a = run.keycode(XK_a), s = run.keycode(XK_s), d = run.keycode(XK_d);
    const auto overlapping = [&] {
        run.key(a, true);
        run.key(s, true);
        run.key(a, false);
        run.key(d, true);
        run.key(s, false);
        run.key(d, false);
    };
    EXPECT_EQ(run.codes_of(overlapping, 3), (Codes{'a', 's', 'd'}));

    // A burst of 30 different keys arrives whole and in order.
    const std::string burst = "thequickbrownfoxjumpsoverthe12";
    const auto type_burst = [&] {
        for (char c : burst) run.tap(run.keycode(static_cast<KeySym>(c)));
    };
    EXPECT_EQ(run.codes_of(type_burst, burst.size()), Codes(burst.begin(), burst.end()));

    // A tapped arrow arrives (more than once only when its release reaches a
    // later poll than its press: held that long, the arrow's code streams);
    // Escape tapped six times arrives six times.
    const KeyCode left = run.keycode(XK_Left), escape = run.keycode(XK_Escape);
    const Codes arrow = run.codes_of([&] { run.tap(left); }, 1);
    ASSERT_FALSE(arrow.empty());
    EXPECT_TRUE(std::all_of(arrow.begin(), arrow.end(), [](std::int64_t code) { return code == 15; }));
    EXPECT_EQ(run.codes_of([&] { for (int i = 0; i < 6; ++i) run.tap(escape); }, 6), Codes(6, 27));
    EXPECT_TRUE(run.engine().running());
}

TEST_P(InputTest, KeyReleasedAfterAltGrStopsItsRepeatingCode) {
    // Hungarian layout: AltGr and 1 type "~", a repeating key.
    InputRun run(GetParam(), "hu");
    const XConnection fresh(DisplayString(run.display()));  // reads the new layout
    const KeyCode alt_gr = XKeysymToKeycode(fresh.get(), XK_ISO_Level3_Shift);
    const KeyCode one = XKeysymToKeycode(fresh.get(), XK_1);
    ASSERT_NE(alt_gr, 0);
    ASSERT_NE(one, 0);

    const std::size_t before = static_cast<std::size_t>(run.taken());
    run.key(alt_gr, true);
    run.key(one, true);
    EXPECT_TRUE(poll_until([&] { return static_cast<std::size_t>(run.taken()) >= before + 3; }, action_deadline));
    run.key(alt_gr, false);
    run.key(one, false);
    run.let_input_loop_run();
    const Codes held = run.recorded();
    EXPECT_TRUE(std::all_of(held.begin() + static_cast<std::ptrdiff_t>(before), held.end(),
                            [](std::int64_t code) { return code == 31; }));

    // Nothing streams any more, and letters get through.
    const std::size_t after = static_cast<std::size_t>(run.taken());
    run.let_input_loop_run();
    EXPECT_EQ(static_cast<std::size_t>(run.taken()), after);
    EXPECT_EQ(run.type(XKeysymToKeycode(fresh.get(), XK_x)), Codes{'x'});
}

TEST_P(InputTest, WindowManagerCloseRequestGivesCodeSixAndTheMachineRunsOn) {
    InputRun run(GetParam());
    run.request_close();
    // A key makes the guest announce a frame, and the redraw reads the
    // window connection's queue (a first redraw may come before it).
    const auto count_of = [&](std::int64_t code) {
        const Codes codes = run.recorded();
        return std::count(codes.begin(), codes.end(), code);
    };
    const KeyCode x = run.keycode(XK_x);
    run.key(x, true);
    EXPECT_TRUE(poll_until([&] { return count_of('x') == 1; }, action_deadline));
    run.key(x, false);
    EXPECT_TRUE(poll_until([&] { return count_of(6) == 1; }, action_deadline));
    run.let_input_loop_run();
    EXPECT_EQ(count_of('x'), 1);
    EXPECT_EQ(run.type(run.keycode(XK_y)), Codes{'y'});
    EXPECT_TRUE(run.engine().running());
}

TEST_P(InputTest, PointerButtonsAndWheelReachTheMouseWords) {
    InputRun run(GetParam());
    // Before any motion the position is -1.0 (the run waited for that).
    EXPECT_EQ(run.memory().word(guest_map::mouse_y_word), minus_one_fixed);

    run.point_at(512, 256);
    EXPECT_TRUE(run.word_becomes(guest_map::mouse_x_word, 0x80000000));
    EXPECT_TRUE(run.word_becomes(guest_map::mouse_y_word, 0x80000000));
    run.point_at(256, 384);
    EXPECT_TRUE(run.word_becomes(guest_map::mouse_x_word, 0x40000000));
    EXPECT_TRUE(run.word_becomes(guest_map::mouse_y_word, 0xC0000000));

    // A drag goes on reporting outside the window.
    run.button(1, true);
    EXPECT_TRUE(run.word_becomes(guest_map::left_button_word, 1));
    run.point_at(-10, 384);
    EXPECT_TRUE(run.word_becomes(guest_map::mouse_x_word, static_cast<std::int64_t>(0xFFFFFFFFFD800000)));
    run.button(1, false);
    EXPECT_TRUE(run.word_becomes(guest_map::left_button_word, 0));
    run.point_at(256, 384);  // buttons pressed outside go to another window
    EXPECT_TRUE(run.word_becomes(guest_map::mouse_x_word, 0x40000000));

    run.button(3, true);
    EXPECT_TRUE(run.word_becomes(guest_map::right_button_word, 1));
    EXPECT_EQ(run.memory().word(guest_map::left_button_word), 0);
    run.button(3, false);
    EXPECT_TRUE(run.word_becomes(guest_map::right_button_word, 0));

    run.button(4, true);
    run.button(4, false);
    EXPECT_TRUE(run.word_becomes(guest_map::wheel_word, -1));
    for (int step = 0; step < 2; ++step) {
        run.button(5, true);
        run.button(5, false);
    }
    EXPECT_TRUE(run.word_becomes(guest_map::wheel_word, 1));
    EXPECT_EQ(run.taken(), 0);  // no key code came of it
}

TEST_P(InputTest, WithoutADisplayPositionIsMinusOneAndNoCodeArrives) {
    EngineTree tree(GetParam());
    tree.write_boot_image(key_recorder());
    EngineProcess engine(tree);
    const RemoteGuestMemory& memory = engine.guest_memory();
    EXPECT_TRUE(engine.wait_for_word(guest_map::mouse_x_word, minus_one_fixed, startup_deadline));
    EXPECT_TRUE(engine.wait_for_word(guest_map::mouse_y_word, minus_one_fixed));
    for (int iteration = 0; iteration < 3; ++iteration) {
        memory.set_word(guest_map::left_button_word, 7);
        EXPECT_TRUE(engine.wait_for_word(guest_map::left_button_word, 0));
    }
    EXPECT_EQ(memory.word(count_word), 0);
    EXPECT_EQ(memory.word(guest_map::key_register_word), 0);
    EXPECT_EQ(memory.word(guest_map::wheel_word), 0);
    EXPECT_TRUE(engine.running());
}

INSTANTIATE_TEST_SUITE_P(Deliverables, InputTest, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
