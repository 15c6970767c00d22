// Cores: each runs core_service_loop on its own thread (core 0 on the main
// thread), executing bursts while the guest lets it and backing off while it
// is stopped. Core 0 also keeps the guest clock and prints the speed meter.
#pragma once

#include <cstdint>
#include <cstdio>

// Never returns.
[[noreturn]] void core_service_loop(int core);

// The thread entry of cores 1 to 12 (launch_core_threads).
[[noreturn]] void* core_thread(void* core);

// One look at the core's state word while it waits for its next burst: a
// stop request becomes stopped, and the look backs off (sleeps) the longer
// the core has been stopped (idle_count). Returns whether the core runs a
// burst now: core 0 always does, the others while their state is run.
bool look_at_core_state(int core, std::int64_t& idle_count);

// Microseconds to sleep at a look with idle count n (n at most 50000).
int backoff_sleep_us(std::int64_t idle_count);

// Passes started by core 0 since the last meter line; only core 0 touches it.
extern std::uint64_t pass_counter;

// Writes the guest clock word from the host clock.
void update_guest_clock();

// Prints a meter line for `passes` over `seconds`: "%d Mhz\n" above 100 (in
// units of 2^20 passes per second), "%f Mhz\n" otherwise; flushed at once.
void print_speed(std::FILE* out, std::uint64_t passes, double seconds);

// One look of the speed meter (after the guest clock update).
void run_speed_meter();
