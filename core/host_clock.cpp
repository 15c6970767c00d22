/*
 * Gives host time in seconds from a base fixed by the first reading, a paced form of it that
 * callers never see drop below its guard time, and a conversion of seconds to the guest clock's
 * fixed-point word. The base is set once for the process. The pacing guard and offset are one
 * state shared under a single mutex, and the 40 ms sleep happens after that lock is released.
 */
#include "core/host_clock.h"

#include <sys/time.h>
#include <unistd.h>

#include <mutex>

namespace {

std::once_flag clock_base_once;
std::int64_t clock_base_seconds;
long double clock_base_fraction;

std::mutex pacing_lock;
PacingState pacing_state{0.0L, 0.0L};

}  // namespace

long double host_clock_seconds() {
    timeval now;
    gettimeofday(&now, nullptr);
    bool first = false;
    std::call_once(clock_base_once, [&] {
        clock_base_seconds = now.tv_sec;
        clock_base_fraction = static_cast<long double>(now.tv_usec) / 1000000.0L;
        first = true;
    });
    // Only the thread whose reading set the base returns exactly 0; threads racing that first call
    // wait in call_once and then measure from the base.
    if (first) return 0.0L;
    // Worked example: base 100 s + 0.75, now 101 s + 0.25 gives 1 + 0.25 - 0.75 = 0.5 s.
    return static_cast<long double>(now.tv_sec - clock_base_seconds) +
           static_cast<long double>(now.tv_usec) / 1000000.0L - clock_base_fraction;
}

double pace_clock_reading(PacingState& state, double t, bool& stalled) {
    stalled = state.guard > t;
    if (stalled) {
        // Worked example: guard 0 and t = -1.5 give offset 1.5, so the call returns 0.0; the guard
        // moves to -1.48.
        state.offset = state.guard - t;
        state.guard = t + 0.02L;
    }
    return static_cast<double>(t + state.offset);
}

double pacing_clock_seconds() {
    double t = static_cast<double>(host_clock_seconds());
    bool stalled;
    double paced;
    {
        std::lock_guard<std::mutex> hold(pacing_lock);
        paced = pace_clock_reading(pacing_state, t, stalled);
    }
    // Sleeping outside the lock leaves other callers free to take their readings meanwhile.
    if (stalled) usleep(40000);
    return paced;
}

std::int64_t guest_clock_value(long double seconds) {
    // 32.32 fixed point; 1.5 s becomes 6442450944.
    long double fixed = seconds * 4294967296.0L;
    if (fixed >= 9223372036854775808.0L) {
        if (fixed >= 18446744073709551616.0L) return -1;  // beyond the word: saturate
        // Values from 2^63 up do not fit int64, so they go through uint64 and come back as
        // negative int64 bit patterns.
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(fixed));
    }
    if (fixed <= -9223372036854775808.0L) return INT64_MIN;
    return static_cast<std::int64_t>(fixed);
}
