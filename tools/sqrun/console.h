// sqrun's side of the guest console (the console words of core/memory_map.h):
// it announces itself at start-up and takes the guest's requests between
// bursts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Writes the console words: present, no request, round 0, no status. The
// guest's reads take bytes from input_fd (never blocking the run: a read
// waits in the guest until bytes arrive); -1: no input, every read finds
// its end.
void open_console(int input_fd);

// The arguments the guest's arguments request gets: args[0] the program's
// name, then its arguments (just a name, "", until set). Set before the
// program starts.
void set_program_arguments(std::vector<std::string> args);

// Takes every request the guest has made (a look at the request word per
// round, the round word counted up after each) and writes their bytes to out,
// flushed; the first exit request's status stays in the status word.
// Arguments that do not fit the guest's area end the run: a message on
// standard error, exit status 1 and core 0 powered off.
// Returns whether any request was taken.
bool drain_console(std::FILE* out);

// Flushes out and tells whether every write to it so far has succeeded.
// The first failure of each stream is told on standard error, once, as
// "sqrun: cannot write NAME: REASON", and makes console_exit_status() 1
// where it would be 0 (the console's output goes through this, and so
// should a trace file's).
bool check_written(std::FILE* out, const std::string& name);

// The exit status of the guest's first exit (0 when it only powered off),
// or 1 for a run whose output was lost when that is 0.
int console_exit_status();
