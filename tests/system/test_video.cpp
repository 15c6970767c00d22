// The video device seen from outside: the guest's picture in the window at
// the window's size, forced redraws, the terminal frames without a display,
// and power-off, for every deliverable.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "tests/support/guest_program.h"
#include "tests/support/deliverables.h"
#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/guest_map.h"
#include "tests/support/polling.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb_server.h"

namespace system_test {
namespace {

using Ref = GuestProgram::Ref;

Ref at(std::uint64_t address) { return GuestProgram::at(static_cast<std::int64_t>(address)); }

// Guest variables live in otherwise unused guest memory (zero at start).
constexpr std::uint64_t variables = 0x100000;
constexpr std::uint64_t go_word = 0x180000;   // set by a test to let the guest go on
constexpr std::uint64_t ack_word = 0x180008;  // set by the guest in answer

// The guest word that shows as pixel colour 0xRRGGBB in its upper half.
constexpr std::int64_t pixel_word(std::uint32_t rgb) { return static_cast<std::int64_t>(std::uint64_t{rgb} << 40); }

// Guest code that writes pixels one after another from the framebuffer's
// start. Each pixel is stored as a whole guest word at its own address; the
// word's lower half spills onto the next pixel, which the next store
// overwrites.
struct Painter {
    GuestProgram& g;
    int used = 0;
    Ref negative_pointer = variable();  // minus the address of the next pixel
    Ref scratch = variable();

    Ref variable() { return at(variables + 8 * used++); }

    void copy(Ref from, Ref to) { g.copy(from, to, scratch); }

    void rewind() { g.set(negative_pointer, -static_cast<std::int64_t>(guest_map::framebuffer)); }

    // Stores minus the word at `negative_word` as the next pixel.
    void put(Ref negative_word) {
        Ref store = g.label(), fill = g.label();
        for (Ref operand : {GuestProgram::offset(store, 0), GuestProgram::offset(store, 8), GuestProgram::offset(fill, 8)}) {
            g.clear(operand);
            g.subleq(negative_pointer, operand);
        }
        g.bind(store);
        g.subleq(at(0), at(0));
        g.bind(fill);
        g.subleq(negative_word, at(0));
        g.subleq(g.constant(4), negative_pointer);
    }

    // Runs body as many times as the word `count` says when the loop starts
    // (at least once).
    void repeat(Ref count, const std::function<void()>& body) {
        Ref left = variable();
        copy(count, left);
        Ref top = g.bound(), done = g.label();
        body();
        g.subleq(g.constant(1), left, done);
        g.jump(top);
        g.bind(done);
    }

    // Fills width × height pixels with one colour.
    void fill(Ref width, Ref height, std::uint32_t rgb) {
        rewind();
        repeat(height, [&] { repeat(width, [&] { put(g.constant(-pixel_word(rgb))); }); });
    }

    // Counts frames up from zero: a frame word of all ones (-1) would look
    // like no change to a video thread that has not drawn yet.
    void announce_frame() { g.subleq(g.constant(-1), at(guest_map::frame_word)); }

    // Goes on to `differ` when the words x and y differ, else falls through.
    void unless_equal(Ref x, Ref y, Ref differ) {
        Ref difference = variable(), at_most = g.label(), equal = g.label();
        copy(x, difference);
        g.subleq(y, difference, at_most);
        g.jump(differ);
        g.bind(at_most);
        copy(y, difference);
        g.subleq(x, difference, equal);
        g.jump(differ);
        g.bind(equal);
    }
};

// Reads the screen size words, draws pixel i (in address order) in colour i,
// then announces the frame over and over until the screen size changes and
// it draws again. Between frames it leaves the framebuffer alone, so that
// every copy is whole; announcing again makes every tick redraw.
GuestProgram numbered_pixels() {
    GuestProgram g;
    Painter paint{g};
    Ref width = paint.variable(), height = paint.variable(), negative_colour = paint.variable();
    Ref frame = g.bound();
    paint.copy(at(guest_map::screen_width_word), width);
    paint.copy(at(guest_map::screen_height_word), height);
    paint.rewind();
    g.clear(negative_colour);
    paint.repeat(height, [&] {
        paint.repeat(width, [&] {
            paint.put(negative_colour);
            g.subleq(g.constant(pixel_word(1)), negative_colour);
        });
    });
    Ref wait = g.bound();
    paint.announce_frame();
    paint.unless_equal(at(guest_map::screen_width_word), width, frame);
    paint.unless_equal(at(guest_map::screen_height_word), height, frame);
    g.jump(wait);
    g.finish();
    return g;
}

bool shows_numbered_pixels(const XConnection& x, Window window, int width, int height) {
    const std::vector<std::uint32_t> pixels = read_pixels(x, window, 0, 0, width, height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != (i & 0xFFFFFF)) return false;
    return true;
}

bool shows_colour(const XConnection& x, Window window, std::uint32_t rgb) {
    const std::optional<WindowGeometry> geometry = window_geometry(x, window);
    if (!geometry) return false;
    for (std::uint32_t pixel : read_pixels(x, window, 0, 0, geometry->width, geometry->height))
        if (pixel != rgb) return false;
    return true;
}

class VideoTest : public testing::TestWithParam<Deliverable> {};

// A deliverable running a guest under the shared X server, with its window
// found.
struct EngineInWindow {
    EngineTree tree;
    bool booted;  // the boot image is written before the engine starts
    EngineProcess engine;
    XConnection x;
    std::optional<Window> window;

    EngineInWindow(const Deliverable& deliverable, const GuestProgram& guest)
        : tree(deliverable),
          booted((tree.write_boot_image(guest), true)),
          engine(tree, on_shared_display()),
          x(shared_xvfb().display()),
          window(wait_for_only_window(x)) {}

    static LaunchOptions on_shared_display() {
        LaunchOptions options;
        options.display = shared_xvfb().display();
        return options;
    }
};

TEST_P(VideoTest, WindowShowsTheGuestPictureAndFollowsItsSize) {
    EngineInWindow run(GetParam(), numbered_pixels());
    EngineProcess& engine = run.engine;
    const XConnection& x = run.x;
    const std::optional<Window>& window = run.window;
    ASSERT_TRUE(window);
    EXPECT_TRUE(engine.wait_for_word(guest_map::screen_width_word, 1024));
    EXPECT_TRUE(engine.wait_for_word(guest_map::screen_height_word, 512));
    EXPECT_TRUE(engine.wait_for_word(guest_map::screen_depth_word, 32));
    EXPECT_TRUE(engine.wait_for_word(guest_map::screen_const2_word, 2));
    EXPECT_TRUE(poll_until([&] { return shows_numbered_pixels(x, *window, 1024, 512); }, action_deadline));

    XResizeWindow(x.get(), *window, 333, 201);
    XSync(x.get(), False);
    EXPECT_TRUE(engine.wait_for_word(guest_map::screen_width_word, 333));
    EXPECT_TRUE(engine.wait_for_word(guest_map::screen_height_word, 201));
    EXPECT_TRUE(poll_until([&] { return shows_numbered_pixels(x, *window, 333, 201); }, action_deadline));
}

TEST_P(VideoTest, QuietGuestStillGetsForcedRedraws) {
    // Blue, announced until the test says go (1); the guest acknowledges,
    // waits for go 2 and then draws green without touching the frame word,
    // which only forced redraws can show. The guest reads the go word
    // without writing it, so that the test's write is not lost to a store of
    // the guest's own.
    GuestProgram g;
    Painter paint{g};
    Ref width = paint.variable(), height = paint.variable();
    Ref go = paint.variable(), minus_go = paint.variable();
    auto wait_while_go_at_most = [&](std::int64_t value, const std::function<void()>& meanwhile) {
        Ref wait = g.bound();
        meanwhile();
        g.clear(minus_go);
        g.subleq(at(go_word), minus_go);
        g.clear(go);
        g.subleq(minus_go, go);
        g.subleq(g.constant(value), go, wait);
    };
    paint.copy(at(guest_map::screen_width_word), width);
    paint.copy(at(guest_map::screen_height_word), height);
    paint.fill(width, height, 0x0000FF);
    wait_while_go_at_most(0, [&] { paint.announce_frame(); });
    g.set(at(ack_word), 1);
    wait_while_go_at_most(1, [] {});
    paint.fill(width, height, 0x00FF00);
    g.halt();
    g.finish();

    EngineInWindow run(GetParam(), g);
    EngineProcess& engine = run.engine;
    const XConnection& x = run.x;
    const std::optional<Window>& window = run.window;
    ASSERT_TRUE(window);
    ASSERT_TRUE(poll_until([&] { return shows_colour(x, *window, 0x0000FF); }, action_deadline));
    const RemoteGuestMemory& memory = engine.guest_memory();
    memory.set_word(go_word, 1);
    ASSERT_TRUE(engine.wait_for_word(ack_word, 1));
    // The video thread rewrites the depth word early in every tick: seeing it
    // come back twice means a whole tick, with its redraw decision, has
    // passed since the guest's last announcement.
    for (int tick = 0; tick < 2; ++tick) {
        memory.set_word(guest_map::screen_depth_word, 0);
        ASSERT_TRUE(engine.wait_for_word(guest_map::screen_depth_word, 32));
    }
    memory.set_word(go_word, 2);
    // The green picture needs a forced redraw, after 81 or 1001 ticks of
    // 9 ms and more.
    EXPECT_TRUE(poll_until([&] { return shows_colour(x, *window, 0x00FF00); }, 2 * startup_deadline));
}

TEST_P(VideoTest, TerminalShowsTheFrameAsColouredCells) {
    // Without a display the framebuffer stays 1024 × 512: top rows red and
    // green, bottom rows blue and white, split at column 500 and row 250.
    GuestProgram g;
    Painter paint{g};
    paint.rewind();
    paint.repeat(g.constant(250), [&] {
        paint.repeat(g.constant(500), [&] { paint.put(g.constant(-pixel_word(0xFF0000))); });
        paint.repeat(g.constant(524), [&] { paint.put(g.constant(-pixel_word(0x00FF00))); });
    });
    paint.repeat(g.constant(262), [&] {
        paint.repeat(g.constant(500), [&] { paint.put(g.constant(-pixel_word(0x0000FF))); });
        paint.repeat(g.constant(524), [&] { paint.put(g.constant(-pixel_word(0xFFFFFF))); });
    });
    paint.announce_frame();
    g.halt();
    g.finish();

    EngineTree tree(GetParam());
    tree.write_boot_image(g);
    LaunchOptions options;
    options.input = Stream::terminal;
    options.output = Stream::terminal;
    options.terminal = {12, 40};
    EngineProcess engine(tree, options);

    // 40 × 12 cells: a cell column x shows source column x × 25.6, a cell row
    // y source row y × 42.67, so columns 0-19 and rows 0-5 are the top left.
    std::string frame = "\33[1;1H";
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool left = x < 20, top = y < 6;
            frame += "\33[1m";
            frame += top ? (left ? "\33[41m" : "\33[42m") : (left ? "\33[44m" : "\33[47m");
            frame += ' ';
        }
    EXPECT_EQ(frame.size(), 6u + 10 * 40 * 12);
    // The end of a frame may wait in the output buffer for whatever is
    // printed next: a speed meter line or the next (forced) frame.
    EXPECT_TRUE(engine.terminal().wait_for_output(
        [&](const std::string& output) { return output.find(frame) != std::string::npos; }, startup_deadline))
        << engine.terminal().output().substr(0, 400);
}

TEST_P(VideoTest, PowerOffEndsTheProcessWithStatusZero) {
    GuestProgram g;
    g.subleq(g.constant(-7), at(guest_map::core_state_word(0)));  // 1 (running) becomes 8
    g.halt();
    g.finish();
    for (bool display : {true, false}) {
        EngineTree tree(GetParam());
        tree.write_boot_image(g);
        LaunchOptions options;
        if (display) options.display = shared_xvfb().display();
        EngineProcess engine(tree, options);
        const std::optional<ExitStatus> status = engine.wait_for_exit(startup_deadline);
        ASSERT_TRUE(status) << (display ? "with" : "without") << " a display";
        EXPECT_TRUE(status->exited() && status->code() == 0) << *status;
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, VideoTest, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
