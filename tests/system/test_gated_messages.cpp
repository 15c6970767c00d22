// The log-gated diagnostics: the 32-bit deliverables carry every one of them
// (the level is a variable that is 0, so none is printed), and engine64
// carries none.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/deliverables.h"
#include "tests/support/temp_dir.h"

namespace system_test {
namespace {

class GatedMessages : public testing::TestWithParam<Deliverable> {};

TEST_P(GatedMessages, ExistOnlyInTheThirtyTwoBitDeliverables) {
    const std::string program = read_file(GetParam().built);
    ASSERT_FALSE(program.empty());
    for (const std::string message : {"e_Int: ", "Hiba az eleresi ut kiolvasasakor (/proc/PID/exe)", "s_Int: ",
                                      "Ismeretlen hangk\xE1" "rtya.", "Hangk\xE1" "rtya: "})
        EXPECT_EQ(program.find(message) != std::string::npos, GetParam().i386) << message;
}

INSTANTIATE_TEST_SUITE_P(Deliverables, GatedMessages, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
