// Noticing that a headless guest reads the keyboard: between bursts, a look
// at what a core is about to run (the instructions it runs next, followed on
// a copy of the words they write), so the executor pays nothing for it.
#pragma once

#include <cstdint>

// Whether one of the next `steps` instructions run from pc reads the key
// register (subtracts it; clearing it is no read). Guest memory is left as
// it was.
bool reads_key_register_soon(std::uint64_t pc, int steps);

// Called between bursts of a run without a keyboard: now and then looks
// ahead of the cores that run, and the first time one is about to read the
// key register says so on standard error. Once per run.
void watch_keyboard_reads();
