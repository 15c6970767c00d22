// The audio thread (slot 42): samples the guest's sample registers against
// the guest clock and plays every full block of 20480 frames on voice 1.
#pragma once

#include "audio/sample_block.h"

// Set at start-up; cleared for the rest of the run when the first voice
// start of the run finds no sound device.
extern bool audio_enabled;

// Plays a full block on voice 1 while audio is enabled: reports the card
// (once per run), stops voice 1 if busy, starts it on the block.
void hand_over_block(const StereoFrame* block);

[[noreturn]] void* audio_thread(void*);
