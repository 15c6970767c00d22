// The start-up steps every front end takes, in this order: set up guest
// memory, load the boot image, then start core 0 and write the screen words.
// Device and core threads are launched after them.
#pragma once

#include "video/window_state.h"

// Allocates guest memory, then probes the host and writes the CPU name and
// the start-up constant. Without the memory it prints the message on
// standard error and returns false.
bool set_up_guest_memory();

// Sets core 0 running and writes the screen words: the measured size when it
// is taken (none is when there is no window), the depth and the constant 2.
void write_start_words(WindowSize measured);
