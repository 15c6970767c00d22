// The speed meter as a user sees it on a terminal or through a pipe: one
// line per second or so, "%d Mhz" above 100 and "%f Mhz" otherwise, nothing
// else on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/support/engine_process.h"
#include "tests/support/guest_map.h"

namespace system_test {
namespace {

class SpeedMeter : public testing::TestWithParam<Deliverable> {};

std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

TEST_P(SpeedMeter, PrintsRateLinesInTheirTwoFormats) {
    EngineTree tree(GetParam());
    tree.write_boot_image(std::vector<std::uint8_t>{});
    LaunchOptions options;
    // A terminal makes standard output line buffered, so lines can be read
    // while the program runs; standard input stays /dev/null, which keeps
    // the terminal renderer from drawing there.
    options.output = Stream::terminal;
    EngineProcess engine(tree, options);
    const RemoteGuestMemory& memory = engine.guest_memory();

    ASSERT_TRUE(engine.terminal().wait_for_output([](const std::string& s) { return line_count(s) >= 1; },
                                                  action_deadline));
    // Read after the line appeared, so an early line shows as a small clock
    // (a little below one second allows for the clock being written just
    // before the meter looks).
    EXPECT_GE(memory.word(guest_map::guest_clock_word), (std::int64_t{9} << 32) / 10)
        << "the first line came before one second had passed";
    ASSERT_TRUE(engine.terminal().wait_for_output([](const std::string& s) { return line_count(s) >= 3; },
                                                  action_deadline));

    std::string output = engine.terminal().output();
    output.erase(output.rfind('\n') + 1);  // complete lines only
    const std::regex whole(R"((\d+) Mhz)");
    const std::regex fraction(R"((\d+\.\d{6}) Mhz)");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, whole)) {
            EXPECT_GT(std::stol(m[1]), 100) << line << ": whole numbers are for rates above 100";
        } else if (std::regex_match(line, m, fraction)) {
            EXPECT_LE(std::stod(m[1]), 100.0) << line << ": rates above 100 have no decimals";
        } else {
            ADD_FAILURE() << "not a meter line: \"" << line << "\"";
        }
    }
}

// Into a pipe (fully buffered by the C library) each line still arrives
// while the program runs, not in one piece at its end.
TEST_P(SpeedMeter, LinesReachAPipeAsTheyArePrinted) {
    EngineTree tree(GetParam());
    tree.write_boot_image(std::vector<std::uint8_t>{});
    LaunchOptions options;
    options.output = Stream::pipe;
    EngineProcess engine(tree, options);
    std::string output;
    ASSERT_TRUE(poll_until(
        [&] {
            output = engine.output();
            return line_count(output) >= 2;
        },
        startup_deadline + action_deadline))
        << "meter output so far: \"" << output << "\"";
    EXPECT_TRUE(engine.running());
}

INSTANTIATE_TEST_SUITE_P(Deliverables, SpeedMeter, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
