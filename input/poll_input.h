// The X side of the input thread: reads the events queued on the input
// connection into the process-wide input state.
#pragma once

#include "input/input_events.h"

// Key tables, key queue, latches and mouse state of the input thread;
// nothing else touches them.
extern InputState input_state;

// One poll: at most 128 events, never blocking; ends early after a button
// press. Without a display it only clears the wheel flags.
void poll_input();
