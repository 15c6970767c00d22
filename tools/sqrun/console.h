// sqrun's side of the guest console (the console words of core/memory_map.h):
// it announces itself at start-up and takes the guest's requests between
// bursts.
#pragma once

#include <cstdio>

// Writes the console words: present, no request, round 0, status 0.
void open_console();

// Takes every request the guest has made (a look at the request word per
// round, the round word counted up after each) and writes their bytes to out,
// flushed. Returns whether any request was taken.
bool drain_console(std::FILE* out);

// The exit status the guest gave (0 when it only powered off).
int console_exit_status();
