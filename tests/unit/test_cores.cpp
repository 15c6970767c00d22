#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/cores.h"
#include "core/guest_memory.h"
#include "core/host_clock.h"
#include "core/memory_map.h"
#include "core/thread_table.h"
#include "tests/support/guest_program.h"

namespace {

TEST(Cores, BackoffTable) {
    struct Case {
        std::int64_t n;
        int us;
    };
    for (Case c : {Case{0, 0}, {1, 0}, {99, 0}, {100, 2}, {101, 0}, {200, 3}, {500, 4}, {700, 5}, {1000, 6},
                   {2000, 7}, {5000, 8}, {7000, 9}, {10000, 10}, {15000, 10}, {20000, 10}, {25000, 10}, {25001, 0},
                   {25500, 0}, {25501, 20}, {26000, 20}, {26001, 100}, {27000, 100}, {27001, 1000}, {50000, 1000}})
        EXPECT_EQ(backoff_sleep_us(c.n), c.us) << c.n;
}

TEST(Cores, GuestClockFixedPoint) {
    EXPECT_EQ(guest_clock_value(0.0L), 0);
    EXPECT_EQ(guest_clock_value(1.5L), 0x180000000LL);
    EXPECT_EQ(guest_clock_value(1.0L / 4294967296.0L * 2.5L), 2);  // truncated
    EXPECT_EQ(guest_clock_value(-1.0L), -4294967296LL);            // two's complement
    EXPECT_EQ(guest_clock_value(-0.75L / 4294967296.0L), 0);       // toward zero
    // From 2^31 seconds on the value no longer fits a signed word: unsigned.
    EXPECT_EQ(static_cast<std::uint64_t>(guest_clock_value(2147483648.0L)), 0x8000000000000000ULL);
    EXPECT_EQ(static_cast<std::uint64_t>(guest_clock_value(3000000000.25L)), 0xB2D05E0040000000ULL);
}

TEST(Cores, PacingHoldsTheClockAboveItsGuard) {
    PacingState state{0.0L, 0.0L};
    bool stalled;
    EXPECT_EQ(pace_clock_reading(state, 5.0, stalled), 5.0);
    EXPECT_FALSE(stalled);
    // The wall clock set back before the clock base: one 40 ms stall, then 0.
    EXPECT_EQ(pace_clock_reading(state, -10.0, stalled), 0.0);
    EXPECT_TRUE(stalled);
    EXPECT_DOUBLE_EQ(static_cast<double>(state.guard), -9.98);
    // Later readings count on from there.
    EXPECT_NEAR(pace_clock_reading(state, -9.0, stalled), 1.0, 1e-9);
    EXPECT_FALSE(stalled);
}

TEST(Cores, HostClockCountsFromItsBase) {
    long double a = host_clock_seconds();
    usleep(20000);
    long double b = host_clock_seconds();
    EXPECT_GE(a, 0.0L);
    EXPECT_GT(b - a, 0.015L);
    EXPECT_LT(b - a, 5.0L);
}

std::string speed_line(std::uint64_t passes, double seconds) {
    char buffer[64] = {};
    std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
    print_speed(out, passes, seconds);
    std::fclose(out);
    return buffer;
}

TEST(Cores, SpeedMeterFormats) {
    EXPECT_EQ(speed_line(150 << 20, 1.0), "150 Mhz\n");
    EXPECT_EQ(speed_line(301 << 20, 2.0), "150 Mhz\n");  // truncated
    EXPECT_EQ(speed_line(100 << 20, 1.0), "100.000000 Mhz\n");
    EXPECT_EQ(speed_line(50 << 20, 4.0), "12.500000 Mhz\n");
}

// A core thread serving its control block: 0 becomes 4, a PC and 1 start it,
// 2 stops it within a burst and leaves the PC where it stopped. Core threads
// never end, so this runs in a child process of its own, where the thread
// and its guest memory cannot outlive the test into the next one.
bool core_follows_its_control_block() {
    constexpr int core = 3;
    auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        return false;
    };
    if (!allocate_guest_memory()) return fail("no guest memory");
    GuestProgram g;
    g.org(0x40000);
    auto counter = g.label();
    auto top = g.bound();
    g.subleq(g.constant(-1), counter);
    g.jump(top);
    g.bind(counter);
    g.word(0);
    g.finish();
    g.load_into(guest_memory);

    auto wait_for = [](auto condition) {
        for (int i = 0; i < 5000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    };
    if (launch_thread(core_thread_slot(core), [](void*) -> void* { core_service_loop(core); }) != 1)
        return fail("not launched");
    if (!wait_for([] { return load_shared_word(core_state_word(core)) == core_state_stopped; }))
        return fail("0 did not become 4");
    std::int64_t counter_at = static_cast<std::int64_t>(g.address(counter));
    if (read_guest_word(counter_at) != 0) return fail("ran before it was started");

    store_shared_word(core_pc_word(core), static_cast<std::int64_t>(g.address(top)));
    store_shared_word(core_state_word(core), core_state_run);
    if (!wait_for([&] { return read_guest_word(counter_at) > 10000; })) return fail("did not run");

    store_shared_word(core_state_word(core), core_state_stop_request);
    if (!wait_for([] { return load_shared_word(core_state_word(core)) == core_state_stopped; }))
        return fail("2 did not become 4");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::int64_t stopped_at = read_guest_word(counter_at);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (read_guest_word(counter_at) != stopped_at) return fail("still running after 4");
    std::int64_t pc = load_shared_word(core_pc_word(core));
    if (pc != static_cast<std::int64_t>(g.address(top)) && pc != static_cast<std::int64_t>(g.address(top)) + 24)
        return fail("PC word is not where the loop stopped");
    return true;
}

TEST(Cores, ServiceLoopFollowsTheControlBlock) {
    // Forked, not re-executed: the 32-bit test binary may run under qemu.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::_Exit(core_follows_its_control_block() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
