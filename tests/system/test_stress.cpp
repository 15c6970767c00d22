// engine64 under load: guest programs on all 13 control blocks start and
// stop one another without pause while core 0 keeps the video, input and
// disk devices busy, sound goes to a file device and the test types and
// moves the pointer in the window. Afterwards every core must still obey its
// control block (told to stop, it shows 4 and a PC inside its own code; given
// a PC and 1, it runs there), the devices must still answer, and the guest
// must end the run with status 0. Run in the release tree and under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/guest_program.h"
#include "tests/support/alsa_sink.h"
#include "tests/support/deliverables.h"
#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/guest_map.h"
#include "tests/support/host_view.h"
#include "tests/support/polling.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb_server.h"

namespace system_test {
namespace {

using namespace guest_map;
using Ref = GuestProgram::Ref;

Ref at(std::uint64_t address) { return GuestProgram::at(static_cast<std::int64_t>(address)); }

// Guest layout: core k's code at code(k), its words at its own data block.
constexpr std::uint64_t code(int core) { return 0x10000 * static_cast<std::uint64_t>(core + 1); }
constexpr std::uint64_t code_size = 0x10000;
constexpr std::uint64_t gate = 0x200000;  // the cores churn while it is positive
constexpr std::uint64_t data(int core) { return 0x300000 + 0x100 * static_cast<std::uint64_t>(core); }
constexpr std::uint64_t counter(int core) { return data(core); }
constexpr std::uint64_t scratch(int core, int n) { return data(core) + 8 + 8 * static_cast<std::uint64_t>(n); }
constexpr std::uint64_t marker(int core) { return data(core) + 0x80; }
constexpr std::uint64_t park_code(int core) { return code(core) + 0x4000; }
constexpr std::uint64_t marker_code(int core) { return code(core) + 0x8000; }

int next(int core) { return core % (core_count - 1) + 1; }
int previous(int core) { return (core + core_count - 3) % (core_count - 1) + 1; }

// Goes to `park` once the gate is no longer positive.
void check_gate(GuestProgram& g, int core, Ref park) {
    g.clear(at(scratch(core, 0)));
    g.subleq(at(gate), at(scratch(core, 0)));
    g.clear(at(scratch(core, 1)));
    g.subleq(at(scratch(core, 0)), at(scratch(core, 1)), park);
}

// Core k (1 to 12): counts, starts the next core and asks the previous one
// to stop, for as long as the gate is open; then spins at park_code(k).
void lay_out_worker(GuestProgram& g, int core) {
    g.org(code(core));
    Ref park = g.label();
    Ref loop = g.bound();
    check_gate(g, core, park);
    g.subleq(g.constant(-1), at(counter(core)));
    g.set(at(core_state_word(next(core))), state_run);
    g.set(at(core_state_word(previous(core))), 2);
    g.jump(loop);
    g.org(park_code(core));
    g.bind(park);
    g.halt();

    // Where the test restarts the core afterwards: it marks and spins.
    g.org(marker_code(core));
    g.set(at(marker(core)), core);
    g.halt();
}

// Core 0: sets every other core going, then drives the devices until the
// gate closes: a frame per round, the key register emptied, a read of disk 0
// and a write of its round count into disk 1, the sample words stepped, and
// 2 into its own state word (which must not stop it).
void lay_out_core0(GuestProgram& g) {
    g.org(code(0));
    for (int core = 1; core < core_count; ++core) g.set(at(core_pc_word(core)), static_cast<std::int64_t>(code(core)));
    for (int core = 1; core < core_count; ++core) g.set(at(core_state_word(core)), state_run);
    Ref park = g.label();
    Ref loop = g.bound();
    check_gate(g, 0, park);
    g.subleq(g.constant(-1), at(counter(0)));
    g.subleq(g.constant(-1), at(frame_word));
    g.clear(at(key_register_word));
    g.set(at(core_state_word(0)), 2);
    g.subleq(g.constant(-0x0123000000000000), at(left_sample_word));
    g.subleq(g.constant(0x0321000000000000), at(right_sample_word));
    g.set(at(disk_position_word(0)), 0);
    g.set(at(disk_command_word(0)), 2);
    g.copy(at(counter(0)), at(disk_data_word(1)), at(scratch(0, 2)));
    g.set(at(disk_position_word(1)), 1);
    g.set(at(disk_command_word(1)), 4);
    g.jump(loop);
    g.bind(park);
    g.set(at(marker(0)), 1);
    g.halt();
}

GuestProgram churn() {
    GuestProgram g;
    g.org(0);
    g.jump(at(code(0)));
    g.org(gate);
    g.word(1);
    for (int core = 1; core < core_count; ++core) lay_out_worker(g, core);
    lay_out_core0(g);
    g.org(0x400000);
    g.finish();
    return g;
}

// How long the cores churn: long enough for many thousand state changes on
// a loaded machine, short enough for the test command.
constexpr auto churn_time = std::chrono::seconds(4);

TEST(Stress, CoresStartAndStopEachOtherWhileEveryDeviceRuns) {
    if (!private_mounts_available()) GTEST_SKIP() << "needs private mount namespaces (root) for 12 core threads";
    EngineTree tree(engine64_deliverable());
    const GuestProgram program = churn();
    tree.write_boot_image(program);
    tree.write("disk1.bin", std::string(16, '\0'));
    XvfbServer server(1280, 1024);
    XConnection x(server.display());
    AlsaSink sink;
    LaunchOptions options;
    options.display = server.display();
    options.home = sink.home();
    options.mounts.push_back(configured_processors(tree.root(), core_count));
    EngineProcess engine(tree, options);
    const RemoteGuestMemory& memory = engine.guest_memory();
    const std::optional<Window> window = wait_for_only_window(x);
    ASSERT_TRUE(window);
    XSetInputFocus(x.get(), *window, RevertToPointerRoot, CurrentTime);

    // Every worker has run before the churn is timed.
    for (int core = 0; core < core_count; ++core)
        ASSERT_TRUE(poll_until([&] { return memory.word(counter(core)) > 0; }, startup_deadline)) << "core " << core;

    const KeyCode key = XKeysymToKeycode(x.get(), XK_a);
    const auto end = std::chrono::steady_clock::now() + churn_time;
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
        XTestFakeKeyEvent(x.get(), key, step % 2 == 0, CurrentTime);
        XTestFakeMotionEvent(x.get(), -1, 100 + step % 400, 100 + step % 300, CurrentTime);
        XSync(x.get(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(engine.running());
    }
    XTestFakeKeyEvent(x.get(), key, False, CurrentTime);
    XSync(x.get(), False);

    // The gate closes: every core parks, or stays where it was when it is
    // not running. (The guest sets a state word by clearing it and then
    // subtracting, so two cores and the host meeting on one word can leave a
    // value such as 5 there, which the host treats as not running.) Once two
    // looks in a row find no core running outside its parking loop, none
    // writes a control block any more.
    memory.set_word(gate, 0);
    ASSERT_TRUE(engine.wait_for_word(marker(0), 1));
    auto settled = [&] {
        for (int core = 1; core < core_count; ++core) {
            const std::int64_t state = memory.word(core_state_word(core));
            const bool running = state == state_run || state == 2;
            if (running && static_cast<std::uint64_t>(memory.word(core_pc_word(core))) != park_code(core)) return false;
        }
        return true;
    };
    auto control_blocks = [&] {
        std::ostringstream text;
        for (int core = 1; core < core_count; ++core)
            text << " core " << core << ": state " << memory.word(core_state_word(core)) << " at 0x" << std::hex
                 << memory.word(core_pc_word(core)) << std::dec;
        return text.str();
    };
    ASSERT_TRUE(poll_until([&] { return settled() && settled(); }, action_deadline)) << control_blocks();

    for (int core = 1; core < core_count; ++core) {
        memory.set_word(core_state_word(core), 2);
        EXPECT_TRUE(engine.wait_for_word(core_state_word(core), state_stopped)) << "core " << core;
        const auto pc = static_cast<std::uint64_t>(memory.word(core_pc_word(core)));
        EXPECT_TRUE(pc >= code(core) && pc < code(core) + code_size) << "core " << core << " stopped at " << pc;
    }
    for (int core = 1; core < core_count; ++core) {
        memory.set_word(core_pc_word(core), static_cast<std::int64_t>(marker_code(core)));
        memory.set_word(core_state_word(core), state_run);
    }
    for (int core = 1; core < core_count; ++core)
        EXPECT_TRUE(engine.wait_for_word(marker(core), core)) << "core " << core << " did not restart";

    // The devices still answer: a read of disk 0 and a write to disk 1, and
    // a key pressed now arrives. The test gives the disk commands itself once
    // the disk has answered the guest's last: the guest sets a command word
    // by clearing it and then subtracting, so the disk's answer to the
    // previous round can meet it there (2 + 3 leaves 5, which is no command).
    auto answered = [&](int disk) {
        return poll_until(
            [&] {
                const std::int64_t command = memory.word(disk_command_word(disk));
                return command != 2 && command != 4;
            },
            action_deadline);
    };
    ASSERT_TRUE(answered(0));
    memory.set_word(disk_position_word(0), 0);
    memory.set_word(disk_command_word(0), 2);
    EXPECT_TRUE(engine.wait_for_word(disk_command_word(0), 3));
    ASSERT_TRUE(answered(1));
    memory.set_word(disk_data_word(1), 0x5A);
    memory.set_word(disk_position_word(1), 1);
    memory.set_word(disk_command_word(1), 4);
    EXPECT_TRUE(engine.wait_for_word(disk_command_word(1), 5));
    EXPECT_EQ(tree.read("disk1.bin").at(1), '\x5A');
    memory.set_word(key_register_word, 0);
    XTestFakeKeyEvent(x.get(), key, True, CurrentTime);
    XSync(x.get(), False);
    EXPECT_TRUE(poll_until([&] { return memory.word(key_register_word) != 0; }, action_deadline));
    XTestFakeKeyEvent(x.get(), key, False, CurrentTime);
    XSync(x.get(), False);

    memory.set_word(core_state_word(0), 8);
    const std::optional<ExitStatus> status = engine.wait_for_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited() && status->code() == 0) << *status;
}

}  // namespace
}  // namespace system_test
