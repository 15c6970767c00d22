// What a checked run (sqrun without the debugger, on the debug machine)
// adds to the machine's own work: --check's memory check, and for a C
// program the profile's call graph and its counts by line.
#pragma once

#include <string>

#include "tools/sqrun/options.h"
#include "tools/sqrun/program.h"

// sqrun's status after --check stopped a run (as a segmentation fault's).
inline constexpr int check_failed_status = 139;

// Sets up the check and the call graph the options ask for, on a machine
// open_debug_machine has set up.
void start_run_checks(const Program& program, const SqrunOptions& options);

// The profile at the end of the run: the flat table, then for a C program
// the call graph (when start_run_checks recorded one) and, with
// --profile-lines, the counts by line.
std::string profile_report(const Program& program, const SqrunOptions& options, double seconds);
