// Faults from outside the guest: a boot image that is no file at all, and an
// X server that goes away under the running program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "tests/support/guest_program.h"
#include "tests/support/deliverables.h"
#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/polling.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb_server.h"

namespace system_test {
namespace {

constexpr char missing_message[] = "../../disk0.bin is missing.";

class Faults : public testing::TestWithParam<Deliverable> {};

// A directory would load as an empty image and a FIFO would hold start-up
// until a writer came; like a dangling link (or, for other users than root,
// a file they may not read), each is a missing boot image.
TEST_P(Faults, BootImageThatIsNoReadableFileIsMissing) {
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"dangling link", [](const std::filesystem::path& p) { std::filesystem::create_symlink("nowhere.bin", p); }},
        {"unreadable file",
         [](const std::filesystem::path& p) {
             std::filesystem::copy_file("/dev/null", p);
             std::filesystem::permissions(p, std::filesystem::perms::none);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (geteuid() == 0 && std::string_view(c.name) == "unreadable file") continue;  // root reads it anyway
        EngineTree tree(GetParam());
        c.make(tree.file("disk0.bin"));
        EngineProcess engine(tree);
        const std::optional<ExitStatus> status = engine.wait_for_exit(startup_deadline);
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(status->exited() && status->code() == 0) << *status;
        EXPECT_EQ(engine.output(), missing_message);
    }
}

// A lost X connection ends the process with status 1, as Xlib's own handler
// would, but without running the libraries' destructors under the feet of
// the other threads (which could crash). (A probe connection that reaches
// the server while it shuts down may meet a protocol error first, which
// Xlib's default error handler also ends with status 1.)
TEST_P(Faults, XServerGoingAwayEndsTheProcess) {
    EngineTree tree(GetParam());
    GuestProgram program;
    program.halt();
    program.finish();
    tree.write_boot_image(program);
    std::optional<XvfbServer> server(std::in_place, 640, 480);
    LaunchOptions options;
    options.display = server->display();
    EngineProcess engine(tree, options);
    {
        XConnection x(server->display());
        ASSERT_TRUE(wait_for_only_window(x));
    }
    engine.guest_memory();  // start-up is over, every thread runs
    server.reset();
    const std::optional<ExitStatus> status = engine.wait_for_exit();
    ASSERT_TRUE(status) << "still running without its X server";
    // A write into the dead socket may meet SIGPIPE first, whose default
    // action ends the process just as well.
    const bool lost_connection = status->exited() && status->code() == 1;
    const bool broken_pipe = status->killed() && status->signal() == SIGPIPE;
    EXPECT_TRUE(lost_connection || broken_pipe) << *status;
}

INSTANTIATE_TEST_SUITE_P(Deliverables, Faults, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
