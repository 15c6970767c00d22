// sqrun's gdb-style debugger and its checked runs: the commands of -ex and
// -x in order, then (without --batch) a prompt, on the debug machine.
#pragma once

#include <string>
#include <vector>

#include "tools/sqrun/options.h"
#include "tools/sqrun/program.h"

// Runs the session on a machine whose memory and devices are set up, and
// returns sqrun's exit status: the guest's after it powered off, 124 when a
// limit or Ctrl-C ended a batch run, 0 when the session ended first.
int run_debugger(const Program& program, const SqrunOptions& options, const std::vector<std::string>& commands);

// Runs the program to its end on the debug machine, with the trace and the
// profile the options ask for, and returns sqrun's exit status.
int run_checked(const Program& program, const SqrunOptions& options);
