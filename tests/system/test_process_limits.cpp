// What the program leaves behind and how it ends when the host refuses it
// memory.
#include <gtest/gtest.h>

#include "tests/support/engine_process.h"
#include "tests/support/guest_map.h"

namespace system_test {
namespace {

// Too small for 512 MiB of guest memory, enough for the program itself.
constexpr rlim_t small_address_space = rlim_t{256} << 20;

TEST(MemoryLimit, RefusedGuestMemoryEndsWithAMessageAndFailure) {
    // RLIMIT_AS would stop qemu itself, so only the native deliverable.
    if (sanitized_tree()) GTEST_SKIP() << "a sanitizer runtime needs more address space than any limit leaves";
    EngineTree tree(engine64_deliverable());
    tree.write_boot_image(std::vector<std::uint8_t>{});
    LaunchOptions options;
    options.address_space_limit = small_address_space;
    EngineProcess engine(tree, options);
    std::optional<ExitStatus> status = engine.wait_for_exit(startup_deadline);
    ASSERT_TRUE(status) << "still running with " << small_address_space << " bytes of address space";
    EXPECT_TRUE(status->exited() && status->code() != 0) << *status;
    const std::string x_message = "X11 kapcsolathiba.\n";
    std::string errors = engine.errors();
    ASSERT_TRUE(errors.starts_with(x_message)) << errors;
    EXPECT_GT(errors.size(), x_message.size() + 1) << "no message about the memory";
    EXPECT_EQ(errors.back(), '\n');
    EXPECT_EQ(engine.output(), "");
}

class TemporaryFiles : public testing::TestWithParam<Deliverable> {};

TEST_P(TemporaryFiles, NoneAreLeftInTmp) {
    if (!private_mounts_available()) GTEST_SKIP() << "needs private mount namespaces (root)";
    // The tree lies outside /tmp, which the program sees as an empty directory.
    EngineTree tree(GetParam(), "/var/tmp");
    tree.write_boot_image(std::vector<std::uint8_t>{});
    BindMount tmp = private_tmp(tree.root());
    LaunchOptions options;
    options.mounts.push_back(tmp);
    EngineProcess engine(tree, options);
    const RemoteGuestMemory& memory = engine.guest_memory();
    ASSERT_TRUE(poll_until([&] { return memory.word(guest_map::guest_clock_word) >= std::int64_t{1} << 31; },
                           action_deadline));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.source))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    // The probe worked without a usable /tmp: the directory and the name.
    EXPECT_NE(memory.c_string(guest_map::cpu_name, guest_map::cpu_name_max), "");
}

INSTANTIATE_TEST_SUITE_P(Deliverables, TemporaryFiles, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
