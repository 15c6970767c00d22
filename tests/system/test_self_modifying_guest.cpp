// A guest that rewrites its own running code: a loop that has run long
// enough to be translated gets a new B operand, and the jump that leaves it
// a new target. The results show that every rewrite took effect.
#include <gtest/gtest.h>

#include "tests/support/guest_program.h"
#include "tests/support/engine_process.h"

namespace system_test {
namespace {

class SelfModifyingGuest : public testing::TestWithParam<Deliverable> {};

TEST_P(SelfModifyingGuest, RewritesOfHotCodeTakeEffect) {
    using Ref = GuestProgram::Ref;
    constexpr std::int64_t x = 0x100000, y = 0x100008, marker = 0x100010, rounds = 100000;
    constexpr std::int64_t first_exit = 0x1000, second_exit = 0x2000;
    GuestProgram g;
    Ref count = g.label(), loop = g.label(), leave = g.label();
    g.set(count, rounds);
    g.bind(loop);
    g.subleq(g.constant(-1), GuestProgram::at(x));  // x += 1, later y += 1
    g.subleq(g.constant(1), count, leave);
    g.jump(loop);
    g.bind(leave);
    g.jump(GuestProgram::at(first_exit));
    g.bind(count);
    g.word(0);

    g.org(first_exit);
    g.set(GuestProgram::offset(loop, 8), y);
    g.set(GuestProgram::offset(leave, 16), second_exit);
    g.set(count, rounds);
    g.jump(loop);

    g.org(second_exit);
    g.set(GuestProgram::at(marker), 1);
    g.halt();
    g.finish();

    EngineTree tree(GetParam());
    tree.write_boot_image(g.image());
    EngineProcess engine(tree);
    ASSERT_TRUE(engine.wait_for_word(marker, 1, startup_deadline));
    EXPECT_EQ(engine.guest_memory().word(x), rounds);
    EXPECT_EQ(engine.guest_memory().word(y), rounds);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, SelfModifyingGuest, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
