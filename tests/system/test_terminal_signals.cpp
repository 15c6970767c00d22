// Ending a run in terminal mode from outside: Ctrl-C typed on the terminal,
// a kill, a hang-up. The terminal gets plain attributes and a visible cursor
// back after the bold, coloured frames, and the process ends as the signal
// ends it. A signal the program was started with ignored stays ignored.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "tests/support/guest_program.h"
#include "tests/support/deliverables.h"
#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/guest_map.h"
#include "tests/support/polling.h"

namespace system_test {
namespace {

constexpr char reset[] = "\33[0m\33[?25h";
constexpr char painted_cell[] = "\33[1m\33[40m ";

// Asks for one redraw, then waits for ever.
GuestProgram one_frame() {
    GuestProgram g;
    g.subleq(g.constant(-1), GuestProgram::at(static_cast<std::int64_t>(guest_map::frame_word)));
    g.halt();
    g.finish();
    return g;
}

LaunchOptions on_terminal() {
    LaunchOptions options;
    options.input = Stream::terminal;
    options.output = Stream::terminal;
    options.terminal = {8, 20};
    return options;
}

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

class TerminalSignals : public testing::TestWithParam<Deliverable> {};

TEST_P(TerminalSignals, RestoreTheTerminalAndEndAsTheSignalWould) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        EngineTree tree(GetParam());
        tree.write_boot_image(one_frame());
        EngineProcess engine(tree, on_terminal());
        PseudoTerminal& terminal = engine.terminal();
        ASSERT_TRUE(terminal.wait_for_output([](const std::string& s) { return has(s, painted_cell); },
                                             startup_deadline));
        EXPECT_FALSE(has(terminal.output(), reset));
        // Ctrl-C reaches the program as the terminal's own SIGINT.
        if (signal == SIGINT)
            terminal.type("\x03");
        else
            engine.kill(signal);
        const std::optional<ExitStatus> status = engine.wait_for_exit();
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(status->killed() && status->signal() == signal) << *status;
        EXPECT_TRUE(terminal.wait_for_output([](const std::string& s) { return has(s, reset); }, action_deadline));
    }
}

// As under nohup: the hang-up is ignored, and nothing is written for it.
TEST_P(TerminalSignals, SignalIgnoredAtStartStaysIgnored) {
    EngineTree tree(GetParam());
    tree.write_boot_image(one_frame());
    struct sigaction ignore {}, saved{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &saved), 0);
    EngineProcess engine(tree, on_terminal());
    sigaction(SIGHUP, &saved, nullptr);
    const RemoteGuestMemory& memory = engine.guest_memory();
    ASSERT_TRUE(engine.terminal().wait_for_output([](const std::string& s) { return has(s, painted_cell); },
                                                  startup_deadline));
    engine.kill(SIGHUP);
    // Still running a second of guest time later.
    const std::int64_t clock = memory.word(guest_map::guest_clock_word);
    ASSERT_TRUE(poll_until([&] { return memory.word(guest_map::guest_clock_word) > clock + (std::int64_t{1} << 32); },
                           action_deadline));
    EXPECT_TRUE(engine.running());
    EXPECT_FALSE(has(engine.terminal().output(), reset));
}

INSTANTIATE_TEST_SUITE_P(Deliverables, TerminalSignals, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
