// The boot image as a user provides it: found two levels above the
// executable, loaded byte for byte up to its limit, and reported when absent.
#include <gtest/gtest.h>

#include "tests/support/guest_program.h"
#include "tests/support/engine_process.h"
#include "tests/support/guest_map.h"
#include "tests/support/xvfb_server.h"

namespace system_test {
namespace {

constexpr char missing_message[] = "../../disk0.bin is missing.";  // no line end
constexpr char no_display_message[] = "X11 kapcsolathiba.\n";

class BootImage : public testing::TestWithParam<Deliverable> {};

TEST_P(BootImage, MissingImageEndsWithItsMessageAndStatusZero) {
    EngineTree tree(GetParam());
    struct Case {
        bool display;
        std::string errors;
    };
    for (const Case& c : {Case{false, no_display_message}, Case{true, ""}}) {
        SCOPED_TRACE(c.display ? "with a display" : "without a display");
        LaunchOptions options;
        if (c.display) options.display = shared_xvfb().display();
        EngineProcess engine(tree, options);
        std::optional<ExitStatus> status = engine.wait_for_exit(startup_deadline);
        ASSERT_TRUE(status) << "still running without a boot image";
        EXPECT_TRUE(status->exited() && status->code() == 0) << *status;
        EXPECT_EQ(engine.output(), missing_message);
        EXPECT_EQ(engine.errors(), c.errors);
    }
}

// The data files are looked up from the executable's directory, whatever
// directory the program was started from.
TEST_P(BootImage, IsFoundFromTheExecutableNotFromTheStartDirectory) {
    constexpr std::uint64_t marker = 0x100000;
    auto image_writing = [](std::int64_t value) {
        GuestProgram program;
        program.set(GuestProgram::at(marker), value);
        program.halt();
        program.finish();
        return program.image();
    };
    EngineTree tree(GetParam());
    // From elsewhere/a/b, "../../disk0.bin" would be elsewhere/disk0.bin.
    std::filesystem::create_directories(tree.file("elsewhere/a/b"));
    tree.write("elsewhere/disk0.bin", image_writing(0x2222));
    LaunchOptions options;
    options.start_directory = tree.file("elsewhere/a/b");
    {
        SCOPED_TRACE("image only beside the start directory");
        EngineProcess engine(tree, options);
        std::optional<ExitStatus> status = engine.wait_for_exit(startup_deadline);
        ASSERT_TRUE(status) << "it booted the image of the start directory";
        EXPECT_EQ(engine.output(), missing_message);
    }
    {
        SCOPED_TRACE("images at both places");
        tree.write_boot_image(image_writing(0x1111));
        EngineProcess engine(tree, options);
        EXPECT_TRUE(engine.wait_for_word(marker, 0x1111)) << std::hex << engine.guest_memory().word(marker);
        std::error_code error;
        std::filesystem::path cwd = std::filesystem::read_symlink("/proc/" + std::to_string(engine.pid()) + "/cwd", error);
        EXPECT_EQ(cwd, tree.executable().parent_path());
    }
}

// An empty image leaves all zero below the filled last MiB: core 0 runs the
// instruction 0, 0, 0 at address 0 for ever.
TEST_P(BootImage, EmptyImageRunsAtAddressZero) {
    EngineTree tree(GetParam());
    tree.write_boot_image(std::vector<std::uint8_t>{});
    EngineProcess engine(tree);
    const RemoteGuestMemory& memory = engine.guest_memory();
    // The guest clock, kept by core 0 between bursts, passes one second.
    EXPECT_TRUE(poll_until([&] { return memory.word(guest_map::guest_clock_word) >= (std::int64_t{1} << 32); },
                           action_deadline));
    EXPECT_TRUE(engine.running());
    EXPECT_EQ(memory.word(guest_map::core_pc_word(0)), 0);
    EXPECT_EQ(memory.word(guest_map::core_state_word(0)), guest_map::state_run);
    EXPECT_EQ(memory.bytes(0, 4096), std::vector<std::uint8_t>(4096, 0));
}

// 0x10000001 bytes are loaded: the last one lands on the framebuffer's first
// byte, the rest of a longer image is ignored.
TEST_P(BootImage, LoadsByteForByteUpToItsLimit) {
    EngineTree tree(GetParam());
    std::string pattern;
    for (int i = 0; i < 256; ++i) pattern.push_back(static_cast<char>(i));
    // The first 24 bytes stay zero: the instruction at 0 loops there.
    write_sparse_file(tree.file("disk0.bin"), 0x10000002,
                      {{24, pattern}, {0x0FFFFFFF, "\xA5"}, {0x10000000, "\x5A"}, {0x10000001, "\xC3"}});
    EngineProcess engine(tree);
    const RemoteGuestMemory& memory = engine.guest_memory();
    std::vector<std::uint8_t> start = memory.bytes(24, 256);
    EXPECT_EQ(std::string(start.begin(), start.end()), pattern);
    EXPECT_EQ(memory.bytes(0x0FFFFFFF, 3), (std::vector<std::uint8_t>{0xA5, 0x5A, 0x00}));
}

// 32-bit deliverables open files with 32-bit offsets: an image of 2 GiB is
// "missing" there, while engine64 loads its start. qemu-i386 opens such files
// for the program, so the 32-bit case is only seen on a host that runs
// 32-bit programs itself.
TEST_P(BootImage, TwoGibImageIsMissingOnlyForThirtyTwoBitBuilds) {
    if (needs_qemu(GetParam())) GTEST_SKIP() << "qemu-i386 does not refuse large files to 32-bit programs";
    EngineTree tree(GetParam());
    write_sparse_file(tree.file("disk0.bin"), std::uint64_t{2} << 30, {{0x10000000, "\x5A"}});
    EngineProcess engine(tree);
    if (GetParam().i386) {
        std::optional<ExitStatus> status = engine.wait_for_exit(startup_deadline);
        ASSERT_TRUE(status) << "a 2 GiB image was opened";
        EXPECT_EQ(engine.output(), missing_message);
    } else {
        EXPECT_EQ(engine.guest_memory().bytes(0x10000000, 1), std::vector<std::uint8_t>{0x5A});
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, BootImage, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
