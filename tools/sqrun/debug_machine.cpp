/*
 * Runs the guest for the debugger on the calling thread, one core at a time, in turns of one burst
 * each. run_debug_machine keeps turn and each core's burst cursor across calls, so a stop inside a
 * burst resumes in the same burst of the same core. run_turn picks between a fast path and an
 * observed path. The fast path runs the burst with a predicate checked before each instruction;
 * the observed path steps one instruction at a time for watchpoints, the trace, shown steps and
 * memory checks. Host work runs between core 0's bursts, and executed counts the instructions of
 * every core against max_instructions.
 */
#include "tools/sqrun/debug_machine.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/cores.h"
#include "core/memory_map.h"
#include "core/thread_table.h"
#include "tools/sqrun/console.h"
#include "tools/sqrun/interrupt.h"

namespace {

// skip_break is set on the core a stop concerns, so resuming does not stop again at once on the
// breakpoint it stands on. It lets exactly one instruction past.
struct CoreTurn {
    CoreCursor cursor;
    bool in_burst = false;
    bool skip_break = false;  // its next instruction runs even on a breakpoint
};

DebugSettings settings;
InstructionShow trace_show;
StopPoints points;
std::unique_ptr<InstructionCounts> counts;
const MemoryCheck* memory_check = nullptr;
CheckFault fault;
CallGraph* call_graph = nullptr;
std::array<CoreTurn, core_count> cores;
// Cores 0 to served - 1 get turns. turn is the core whose burst runs or resumes next.
int served = 1;
int turn = 0;
bool powered_off = false;
// Counts the instructions of all cores together and is compared with max_instructions.
std::uint64_t executed = 0;
std::uint64_t trace_left = 0;
std::chrono::steady_clock::time_point deadline;

// Goes round robin with wrap: with 3 served, the order is 0, 1, 2, 0.
int next_core(int core) { return core + 1 < served ? core + 1 : 0; }

Stop stop_of(StopKind kind, int core) { return {kind, core, 0, debug_core_pc(core)}; }

// A watched word whose value differs from the one last seen: the first such
// watchpoint, with every changed value taken in.
std::optional<Stop> changed_watch(int core, std::uint64_t pc, bool by_host, std::uint32_t near, bool only_near) {
    // With only_near, a watch is looked at only when its 8 bytes overlap the 8 bytes from near;
    // near 0x100 reaches watches at 0xF9 through 0x107. Each changed watch has its hit counted and
    // its value updated even after an earlier one made the stop, so no change is reported twice.
    std::optional<Stop> stop;
    for (StopPoint& p : points.all()) {
        if (!p.watch || (only_near && (near + 8 <= p.address || near >= p.address + 8))) continue;
        std::int64_t now = read_guest_word(p.address);
        if (now == p.value) continue;
        if (!stop) stop = Stop{StopKind::watchpoint, core, p.number, pc, p.value, now, by_host};
        ++p.hits;
        p.value = now;
    }
    return stop;
}

// Core 0's work between its bursts, as in every front end: the guest clock,
// the console, and what ends the run.
std::optional<Stop> between_bursts() {
    // The console is drained before the power-off check. Host writes are caught here as by_host
    // watch stops, reported at core 0's PC.
    update_guest_clock();
    drain_console(stdout);
    if (points.any_watch())
        if (auto stop = changed_watch(0, debug_core_pc(0), true, 0, false)) return stop;
    if (load_shared_word(core_state_word(0)) == core_state_power_off) {
        // After power-off the console is drained until empty. powered_off makes every later
        // run_debug_machine call return power_off at once.
        while (drain_console(stdout)) {
        }
        powered_off = true;
        return stop_of(StopKind::power_off, 0);
    }
    if (interrupt_requested()) {
        // Cleared so the next run does not stop again on the same request.
        clear_interrupt();
        return stop_of(StopKind::interrupt, 0);
    }
    // The deadline is checked only between core 0's bursts, so a timeout stop always lands at a
    // burst boundary.
    if (settings.timeout_seconds > 0 && std::chrono::steady_clock::now() >= deadline)
        return stop_of(StopKind::timeout, 0);
    return std::nullopt;
}

struct StepRequest {
    // core is -1 when nothing is stepped, which no core index equals. left counts down across
    // turns and calls.
    int core;
    std::uint64_t left;
    const InstructionShow* show;
    const StepUntil* until;
};

// What a turn may run before a limit or the step count stops it.
struct TurnBudget {
    std::uint64_t left;
    std::uint64_t at_start;
    bool stepping;
};

TurnBudget budget_of(int core, const StepRequest& step) {
    // All ones means no limit. Otherwise the turn may run what max_instructions leaves, and the
    // stepped core runs the smaller of that and its remaining steps: max 1000, executed 990 and 3
    // steps left gives 3. At the limit, left is 0 and the turn stops before its first instruction.
    std::uint64_t left = ~std::uint64_t{0};
    if (settings.max_instructions > 0) left = settings.max_instructions - executed;
    const bool stepping = core == step.core;
    if (stepping && step.left < left) left = step.left;
    return {left, left, stepping};
}

// Counts what the turn ran.
void settle(const TurnBudget& budget, StepRequest& step) {
    // at_start minus what remains is what ran. Only the stepped core's turns spend step.left.
    std::uint64_t ran = budget.at_start - budget.left;
    executed += ran;
    if (budget.stepping) step.left -= ran;
}

// The stop of a turn that ended before an instruction: a breakpoint, or the
// budget spent.
Stop stop_before_instruction(int core, StopPoint* hit) {
    if (hit) {
        ++hit->hits;
        Stop stop = stop_of(StopKind::breakpoint, core);
        stop.point = hit->number;
        return stop;
    }
    // With no breakpoint, either the budget ended the turn or until matched. Reaching
    // max_instructions is reported as instruction_limit, anything else as stepped.
    bool limit = settings.max_instructions > 0 && executed == settings.max_instructions;
    return stop_of(limit ? StopKind::instruction_limit : StopKind::stepped, core);
}

// Runs the rest of the core's burst, or up to the first stop in it, with the
// executor's own steps: for breakpoints (Breaks), the profile (Profile) and
// the limits, which all look only at the PC before an instruction.
template <bool Wide, bool Breaks, bool Profile>
std::optional<Stop> run_turn_fast(int core, StepRequest& step) {
    // Works on copies of the cursor and of skip_break, and writes them back after the burst
    // whether or not it stopped.
    CoreTurn& t = cores[core];
    CoreCursor k = t.cursor;
    bool skip_break = t.skip_break;
    TurnBudget budget = budget_of(core, step);
    InstructionCounts* const profile = counts.get();
    const StepUntil* const until = budget.stepping && *step.until ? step.until : nullptr;
    StopPoint* hit = nullptr;
    bool stopped = run_burst_until<Wide>(guest_memory, k, [&](std::uint64_t pc) {
        const auto at = static_cast<std::uint32_t>(pc) & guest_address_mask;
        if constexpr (Breaks) {
            // A breakpoint or an until match stops before the instruction and before the budget is
            // looked at, so it wins over a limit at the same place.
            if (!skip_break && ((hit = points.break_at(at)) != nullptr || (until && (*until)(at)))) return true;
            skip_break = false;
        }
        if (budget.left == 0) return true;
        --budget.left;
        if constexpr (Profile) {
            // Counted only once the instruction is sure to run.
            profile->count(at);
            if (call_graph) call_graph->step(core, at);
        }
        return false;
    });
    t.cursor = k;
    t.skip_break = skip_break;
    settle(budget, step);
    if (stopped) return stop_before_instruction(core, hit);
    return std::nullopt;
}

// The same one instruction at a time, for what looks at each instruction's
// outcome: watchpoints, the trace, the steps shown and the checks (Check).
template <bool Wide, bool Check>
std::optional<Stop> run_turn_observed(int core, StepRequest& step) {
    CoreTurn& t = cores[core];
    CoreCursor k = t.cursor;
    TurnBudget budget = budget_of(core, step);
    InstructionCounts* const profile = counts.get();
    const InstructionShow* const show = budget.stepping && *step.show ? step.show : nullptr;
    const StepUntil* const until = budget.stepping && *step.until ? step.until : nullptr;
    std::optional<Stop> stop;
    // Each loop checks before the instruction as the fast path does, then steps it and looks at
    // the outcome. The cursor and counts are saved before every return.
    while (!burst_finished(k)) {
        const auto at = static_cast<std::uint32_t>(k.pc) & guest_address_mask;
        StopPoint* hit = t.skip_break ? nullptr : points.break_at(at);
        const bool arrived = !t.skip_break && until && (*until)(at);
        t.skip_break = false;
        if (hit || arrived || budget.left == 0) {
            t.cursor = k;
            settle(budget, step);
            return stop_before_instruction(core, hit);
        }
        --budget.left;
        Executed e;
        step_instruction<Wide>(guest_memory, k, e);
        if (profile) {
            profile->count(at);
            if (call_graph) call_graph->step(core, at);
        }
        if constexpr (Check) {
            std::uint64_t address;
            // A failed check records the fault with the faulting instruction's PC. The trace and
            // show still see that instruction before the loop ends.
            if (CheckKind kind = memory_check->check(e.pc, e.b, k.pc, address); kind != CheckKind::none) {
                fault = {kind, address, e.pc & guest_address_mask, core};
                stop = Stop{StopKind::check_failed, core, 0, e.pc & guest_address_mask};
            }
        }
        if (trace_left > 0) {
            --trace_left;
            trace_show(core, e);
        }
        if (show) (*show)(core, e);
        // Watches are read back only when the instruction may have touched one, and only those
        // near the address in e.b. The stop names the writing instruction, which has already run.
        if (stop || (points.any_watch() && points.may_touch_watch(e.b) &&
                     (stop = changed_watch(core, e.pc, false, e.b, true))))
            break;
    }
    t.cursor = k;
    settle(budget, step);
    return stop;
}

template <bool Wide>
std::optional<Stop> run_turn(int core, StepRequest& step) {
    // Memory checks force the observed path with checks. Watches, the trace or a shown step force
    // it without checks. Breakpoints or until need the checking fast path, and otherwise the plain
    // one runs. Each fast path comes with and without the profile.
    if (memory_check) return run_turn_observed<Wide, true>(core, step);
    if (points.any_watch() || trace_left > 0 || (core == step.core && *step.show))
        return run_turn_observed<Wide, false>(core, step);
    if (points.any_break() || (core == step.core && *step.until))
        return counts ? run_turn_fast<Wide, true, true>(core, step) : run_turn_fast<Wide, true, false>(core, step);
    return counts ? run_turn_fast<Wide, false, true>(core, step) : run_turn_fast<Wide, false, false>(core, step);
}

}  // namespace

void open_debug_machine(const DebugSettings& run_settings, InstructionShow trace) {
    settings = run_settings;
    trace_show = std::move(trace);
    // With no trace function, trace_count is ignored.
    trace_left = trace_show ? settings.trace_count : 0;
    if (settings.profile) counts = std::make_unique<InstructionCounts>();
    // Without a core count in settings, serves core 0 plus core_threads_for the configured
    // processors.
    served = settings.cores > 0 ? settings.cores : 1 + core_threads_for(configured_processors());
    for (int core = 0; core < served; ++core)
        exchange_shared_word(core_state_word(core), core_state_unserved, core_state_stopped);
    // Computed even with no timeout, but between_bursts reads it only when timeout_seconds > 0.
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(settings.timeout_seconds));
}

Stop run_debug_machine(int step_core, std::uint64_t steps, const InstructionShow& show, const StepUntil& until) {
    if (powered_off) return stop_of(StopKind::power_off, 0);
    // With no steps, no core is stepped, so show and until are never consulted.
    StepRequest step{steps > 0 ? step_core : -1, steps, &show, &until};
    for (;;) {
        const int core = turn;
        CoreTurn& t = cores[core];
        // Runs only at a burst's start. Core 0 does the host work first and a stop request is
        // answered with stopped. Any core other than 0 is skipped unless its state word says run;
        // core 0 always runs.
        if (!t.in_burst) {
            if (core == 0)
                if (auto stop = between_bursts()) return *stop;
            exchange_shared_word(core_state_word(core), core_state_stop_request, core_state_stopped);
            if (core != 0 && load_shared_word(core_state_word(core)) != core_state_run) {
                turn = next_core(core);
                continue;
            }
            // The burst starts from the core's PC word in guest memory.
            begin_burst(t.cursor, static_cast<std::uint64_t>(load_shared_word(core_pc_word(core))));
            t.in_burst = true;
        }
        auto stop = settings.narrow ? run_turn<false>(core, step) : run_turn<true>(core, step);
        if (stop) {
            // A stop leaves in_burst set and turn unchanged, so the next call resumes this burst.
            // skip_break keeps it from stopping again before the same instruction.
            cores[stop->core].skip_break = true;
            return *stop;
        }
        // The PC goes back to its word at the burst's end, where the next burst and debug_core_pc
        // read it.
        store_shared_word(core_pc_word(core), static_cast<std::int64_t>(t.cursor.pc));
        t.in_burst = false;
        turn = next_core(core);
    }
}

StopPoints& debug_stop_points() { return points; }

void refresh_watched_values() {
    for (StopPoint& p : points.all())
        if (p.watch) p.value = read_guest_word(p.address);
}

std::uint64_t debug_core_pc(int core) {
    if (cores[core].in_burst) return cores[core].cursor.pc;
    return static_cast<std::uint64_t>(read_guest_word(core_pc_word(core)));
}

int served_cores() { return served; }

// Core 0 always counts as running. Any other core counts while in a burst or while its state word
// says run.
bool core_running(int core) {
    return core == 0 || cores[core].in_burst || load_shared_word(core_state_word(core)) == core_state_run;
}


// counts exists only when open_debug_machine ran with profile set.
const InstructionCounts& profile_counts() { return *counts; }

void set_memory_check(const MemoryCheck* check) { memory_check = check; }

const CheckFault& check_fault() { return fault; }

void set_call_graph(CallGraph* graph) { call_graph = graph; }
