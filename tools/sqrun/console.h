// sqrun's side of the guest console (the console words of core/memory_map.h):
// it announces itself at start-up and takes the guest's requests between
// bursts.
#pragma once

#include <cstdio>

// Writes the console words: present, no request, round 0, no status. The
// guest's reads take bytes from input_fd (never blocking the run: a read
// waits in the guest until bytes arrive); -1: no input, every read finds
// its end.
void open_console(int input_fd);

// Takes every request the guest has made (a look at the request word per
// round, the round word counted up after each) and writes their bytes to out,
// flushed; the first exit request's status stays in the status word.
// Returns whether any request was taken.
bool drain_console(std::FILE* out);

// The exit status of the guest's first exit (0 when it only powered off).
int console_exit_status();
