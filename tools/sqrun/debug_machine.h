// The machine as sqrun runs it under the debugger, the trace or the profile:
// every core on the calling thread, in turns of one burst each (core 0, then
// each other core the guest has set running, in order), one instruction at
// a time through the stepper with the checks that breakpoints, watchpoints,
// the trace, the profile and the limits need. Runs are exact and repeatable:
// the same program stops at the same instruction every time.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/sqrun/call_graph.h"
#include "tools/sqrun/memory_check.h"
#include "tools/sqrun/profile.h"
#include "tools/sqrun/stepper.h"
#include "tools/sqrun/stop_points.h"

struct DebugSettings {
    bool narrow = false;                 // the 32-bit deliverables' passes and operand addresses
    std::uint64_t max_instructions = 0;  // 0: no limit
    double timeout_seconds = 0;          // 0: none
    std::uint64_t trace_count = 0;       // instructions to show through the trace function
    bool profile = false;
    int cores = 0;  // cores served, 0: as the deliverables
};

enum class StopKind { breakpoint, watchpoint, stepped, power_off, instruction_limit, timeout, interrupt, check_failed };

struct Stop {
    StopKind kind;
    int core = 0;                  // the core it concerns (0 for the host's own stops)
    int point = 0;                 // the breakpoint's or watchpoint's number
    std::uint64_t pc = 0;          // where the core stands; for a watchpoint, the instruction that wrote
    std::int64_t old_value = 0, new_value = 0;  // a watched word
    bool by_host = false;          // a watched word the host (a device, the console) wrote
};

using InstructionShow = std::function<void(int core, const Executed&)>;
// Whether the stepped core should stop before the instruction at pc.
using StepUntil = std::function<bool(std::uint64_t pc)>;

// Sets the machine up from the words in guest memory; the cores start on
// their first run. `trace` sees the first trace_count instructions.
void open_debug_machine(const DebugSettings& settings, InstructionShow trace = {});

// Runs until something stops the machine (Ctrl-C too). With steps > 0 it also stops once
// core step_core has run that many instructions, each shown through `show`,
// or before an instruction of it where `until` says so (never the first:
// a run goes on from where it stopped). After power-off it returns
// power_off at once.
Stop run_debug_machine(int step_core = -1, std::uint64_t steps = 0, const InstructionShow& show = {},
                       const StepUntil& until = {});

StopPoints& debug_stop_points();
// Takes in the watched words' values as they are now (after the debugger
// itself wrote guest memory).
void refresh_watched_values();
// The next instruction of the core: its place in a burst, or its PC word.
std::uint64_t debug_core_pc(int core);
// Cores 0 .. served_cores() - 1 have a host behind them, as under engine64.
int served_cores();
bool core_running(int core);
const InstructionCounts& profile_counts();

// Checks every instruction's store and next PC with check (sqrun --check),
// stopping with check_failed on a fault; null: no checks. Set after
// open_debug_machine.
void set_memory_check(const MemoryCheck* check);
// The fault of the last check_failed stop.
const CheckFault& check_fault();
// Feeds every instruction the profile counts to graph too; null: none.
void set_call_graph(CallGraph* graph);
