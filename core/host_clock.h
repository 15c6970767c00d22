// The two host clock operations shared by the guest clock, the speed meter
// and the audio thread.
#pragma once

#include <cstdint>

// Seconds since the clock base, the time of day at the first reading of the
// run (that first reading returns 0). Extended precision.
long double host_clock_seconds();

// The host clock, held back from ever running backwards below its guard
// time: when the clock falls behind the guard, the offset makes up the
// difference and the call sleeps 40 ms.
double pacing_clock_seconds();

// The pacing rule on its own, for a clock reading t: updates the guard time
// and offset (under their lock) and returns the paced value; `stalled` tells
// whether the caller must sleep 40 ms.
struct PacingState {
    long double guard;   // D
    long double offset;  // O
};
double pace_clock_reading(PacingState& state, double t, bool& stalled);

// Converts host seconds to the guest clock's unsigned 32.32 fixed point:
// truncated toward zero, values from 2^63 up taken as unsigned, negative
// values in two's complement.
std::int64_t guest_clock_value(long double seconds);
