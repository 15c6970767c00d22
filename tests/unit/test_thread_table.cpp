/*
 * Checks the thread table's slot bounds, the launch and join cycle of one slot, and how many core
 * threads a processor count yields.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/thread_table.h"

namespace {

std::atomic<int> runs{0};
void* count_run(void*) {
    ++runs;
    return nullptr;
}

TEST(ThreadTable, RefusesSlotsOutsideTheTable) {
    // Slot 0, negative slots and slots from 1024 up are refused by both calls without running the
    // function.
    for (int slot : {0, -1, 1024, 5000}) {
        EXPECT_EQ(launch_thread(slot, count_run), 0) << slot;
        EXPECT_EQ(join_thread(slot), 0) << slot;
    }
    EXPECT_EQ(runs.load(), 0);
}

TEST(ThreadTable, LaunchesJoinsAndEmptiesASlot) {
    runs = 0;
    EXPECT_EQ(join_thread(7), 0);  // empty slot answers at once
    ASSERT_EQ(launch_thread(7, count_run), 1);
    EXPECT_EQ(join_thread(7), 1);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(join_thread(7), 0);
    ASSERT_EQ(launch_thread(1023, count_run), 1);
    EXPECT_EQ(join_thread(1023), 1);
}

TEST(ThreadTable, CoreThreadsFollowConfiguredProcessors) {
    struct Case {
        long processors;
        int cores;
    };
    // Each case gives one fewer core thread than processors, held between 0 and 12.
    for (Case c : {Case{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {4, 3}, {12, 11}, {13, 12}, {20, 12}, {1000, 12}})
        EXPECT_EQ(core_threads_for(c.processors), c.cores) << c.processors;
}

}  // namespace
