// What start-up leaves in guest memory before the guest has run long, read
// from the running process: the fixed values, the processor name, and which
// cores have a thread for a given number of configured processors.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/engine_process.h"
#include "tests/support/guest_map.h"

namespace system_test {
namespace {

using namespace guest_map;

// The processor name start-up must publish for a /proc/cpuinfo text: the
// first "model name" line from its 14th character, at most 40 characters,
// "Unknown" when there is none.
std::string expected_processor_name(const std::string& cpuinfo) {
    std::istringstream lines(cpuinfo);
    for (std::string line; std::getline(lines, line);)
        if (line.find("model name") != std::string::npos) return line.size() > 13 ? line.substr(13, 40) : "Unknown";
    return "Unknown";
}

// Until the guest clock shows this much, core 0 has not run long.
constexpr std::int64_t half_a_second = std::int64_t{1} << 31;

class Startup : public testing::TestWithParam<Deliverable> {};

TEST_P(Startup, WritesTheStartupValuesBeforeTheGuestRuns) {
    EngineTree tree(GetParam());
    // Data from byte 24 on; the instruction 0, 0, 0 at address 0 loops there
    // and touches nothing else.
    std::vector<std::uint8_t> image(24 + 4096);
    for (std::size_t i = 24; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    tree.write_boot_image(image);
    EngineProcess engine(tree);  // no display
    const RemoteGuestMemory& memory = engine.guest_memory();  // once start-up is done

    EXPECT_EQ(memory.bytes(0, image.size()), image);
    EXPECT_EQ(memory.bytes(fill_area, fill_area_size), std::vector<std::uint8_t>(fill_area_size, fill_byte));
    EXPECT_EQ(memory.bytes(fill_area - 8, 8), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(memory.word(startup_constant_word), startup_constant);
    EXPECT_EQ(memory.word(core_state_word(0)), state_run);
    EXPECT_EQ(memory.word(core_pc_word(0)), 0);
    EXPECT_EQ(memory.word(screen_width_word), 0);  // no display, no window size
    EXPECT_EQ(memory.word(screen_height_word), 0);
    EXPECT_EQ(memory.word(screen_depth_word), 32);
    EXPECT_EQ(memory.word(screen_const2_word), 2);
    std::string cpuinfo = read_file("/proc/cpuinfo");
    EXPECT_EQ(memory.c_string(cpu_name, cpu_name_max), expected_processor_name(cpuinfo));
    EXPECT_LT(memory.word(guest_clock_word), std::int64_t{60} << 32) << "the guest clock starts near 0";
}

TEST_P(Startup, PublishesTheProcessorNameOfCpuinfo) {
    if (!private_mounts_available()) GTEST_SKIP() << "needs private mount namespaces (root)";
    struct Case {
        const char* what;
        std::string cpuinfo;
        std::string name;
    };
    const Case cases[] = {
        {"a long name is cut to 40 characters",
         "processor\t: 0\nmodel name\t: Example Processor 9000 with a much longer name than fits\nflags\t\t: fpu\n",
         "Example Processor 9000 with a much longe"},
        {"the first model name line counts", "Processor\t: Other\nmodel name\t: First\nmodel name\t: Second\n",
         "First"},
        {"no model name line gives Unknown", "processor\t: 0\nProcessor\t: Some Board\nflags\t\t: fpu\n", "Unknown"},
        {"an empty model name gives Unknown", "model name\t: \n", "Unknown"},
    };
    EngineTree tree(GetParam());
    tree.write_boot_image(std::vector<std::uint8_t>{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchOptions options;
        options.mounts.push_back(cpuinfo_text(tree.root(), c.cpuinfo));
        EngineProcess engine(tree, options);
        const RemoteGuestMemory& memory = engine.guest_memory();
        EXPECT_EQ(memory.c_string(cpu_name, cpu_name_max + 8), c.name);
        EXPECT_EQ(memory.bytes(cpu_name + c.name.size(), 1), std::vector<std::uint8_t>{0});
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, Startup, testing::ValuesIn(all_deliverables()), DeliverableName());

// Cores 1 to 12 get a thread only up to the configured processors less one;
// a served core shows 4 in its state word, an unserved one keeps 0.
class CoreThreads : public testing::TestWithParam<std::tuple<Deliverable, int>> {};

TEST_P(CoreThreads, FollowTheConfiguredProcessors) {
    if (!private_mounts_available()) GTEST_SKIP() << "needs private mount namespaces (root)";
    auto [deliverable, processors] = GetParam();
    EngineTree tree(deliverable);
    tree.write_boot_image(std::vector<std::uint8_t>{});
    LaunchOptions options;
    options.mounts.push_back(configured_processors(tree.root(), processors));
    EngineProcess engine(tree, options);
    const RemoteGuestMemory& memory = engine.guest_memory();

    std::vector<std::int64_t> expected(core_count, 0);
    expected[0] = state_run;
    for (int core = 1; core < core_count && core < processors; ++core) expected[core] = state_stopped;
    auto states = [&] {
        std::vector<std::int64_t> now;
        for (int core = 0; core < core_count; ++core) now.push_back(memory.word(core_state_word(core)));
        return now;
    };
    EXPECT_TRUE(poll_until([&] { return states() == expected; }, startup_deadline));
    // Every thread was launched before core 0 began; once core 0 has run a
    // while, a thread that should not exist would have shown itself.
    ASSERT_TRUE(poll_until([&] { return memory.word(guest_clock_word) >= half_a_second; }, action_deadline));
    EXPECT_EQ(states(), expected);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, CoreThreads,
                         testing::Combine(testing::ValuesIn(all_deliverables()), testing::Values(1, 2, 20)),
                         [](const auto& info) {
                             return test_name(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_processors";
                         });

}  // namespace
}  // namespace system_test
