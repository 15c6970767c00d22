#include "tools/sqrun/debug_machine.h"

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/cores.h"
#include "core/memory_map.h"
#include "core/thread_table.h"
#include "tools/sqrun/console.h"

namespace {

struct CoreTurn {
    CoreCursor cursor;
    bool in_burst = false;
    bool skip_break = false;  // its next instruction runs even on a breakpoint
};

DebugSettings settings;
InstructionShow trace_show;
StopPoints points;
std::unique_ptr<InstructionCounts> counts;
std::array<CoreTurn, core_count> cores;
int served = 1;
int turn = 0;
bool powered_off = false;
std::uint64_t executed = 0;
std::uint64_t trace_left = 0;
std::chrono::steady_clock::time_point deadline;
volatile sig_atomic_t interrupted = 0;

int next_core(int core) { return core + 1 < served ? core + 1 : 0; }

Stop stop_of(StopKind kind, int core) { return {kind, core, 0, debug_core_pc(core)}; }

// A watched word whose value differs from the one last seen: the first such
// watchpoint, with every changed value taken in.
std::optional<Stop> changed_watch(int core, std::uint64_t pc, bool by_host, std::uint32_t near, bool only_near) {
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
    update_guest_clock();
    drain_console(stdout);
    if (points.any_watch())
        if (auto stop = changed_watch(0, debug_core_pc(0), true, 0, false)) return stop;
    if (load_shared_word(core_state_word(0)) == core_state_power_off) {
        while (drain_console(stdout)) {
        }
        powered_off = true;
        return stop_of(StopKind::power_off, 0);
    }
    if (interrupted) {
        interrupted = 0;
        return stop_of(StopKind::interrupt, 0);
    }
    if (settings.timeout_seconds > 0 && std::chrono::steady_clock::now() >= deadline)
        return stop_of(StopKind::timeout, 0);
    return std::nullopt;
}

struct StepRequest {
    int core;
    std::uint64_t left;
    const InstructionShow* show;
};

// Runs the rest of the core's burst, or up to the first stop in it. Breaks:
// breakpoints are set; Extras: watchpoints, the profile, the trace or the
// steps to show. The cursor is worked on in a local copy, which the guest
// memory stores cannot alias.
template <bool Wide, bool Breaks, bool Extras>
std::optional<Stop> run_turn(int core, StepRequest& step) {
    CoreTurn& t = cores[core];
    CoreCursor k = t.cursor;
    bool skip_break = t.skip_break;
    std::uint8_t* m = guest_memory;
    const bool stepping = core == step.core;
    const bool limited = settings.max_instructions > 0;
    const bool check_watches = points.any_watch();
    InstructionCounts* const profile = counts.get();
    const InstructionShow* const show = stepping && *step.show ? step.show : nullptr;
    // Instructions the core may run before the limit or the step count stops it.
    std::uint64_t budget = ~std::uint64_t{0};
    if (limited) budget = settings.max_instructions - executed;
    if (stepping && step.left < budget) budget = step.left;
    const std::uint64_t budget_at_start = budget;
    auto leave = [&] {
        t.cursor = k;
        t.skip_break = skip_break;
        std::uint64_t ran = budget_at_start - budget;
        executed += ran;
        if (stepping) step.left -= ran;
    };

    while (!burst_finished(k)) {
        const auto at = static_cast<std::uint32_t>(k.pc) & guest_address_mask;
        if constexpr (Breaks) {
            StopPoint* p = skip_break ? nullptr : points.break_at(at);
            skip_break = false;
            if (p) {
                ++p->hits;
                leave();
                Stop stop = stop_of(StopKind::breakpoint, core);
                stop.point = p->number;
                return stop;
            }
        }
        if (budget == 0) {
            leave();
            bool limit = limited && executed == settings.max_instructions;
            return stop_of(limit ? StopKind::instruction_limit : StopKind::stepped, core);
        }
        --budget;
        Executed e;
        step_instruction<Wide>(m, k, e);
        if constexpr (Extras) {
            if (profile) profile->count(at);
            if (trace_left > 0) {
                --trace_left;
                trace_show(core, e);
            }
            if (show) (*show)(core, e);
            if (check_watches && points.may_touch_watch(e.b)) {
                if (auto stop = changed_watch(core, e.pc, false, e.b, true)) {
                    leave();
                    return stop;
                }
            }
        }
    }
    leave();
    return std::nullopt;
}

template <bool Wide>
std::optional<Stop> run_turn_checking(int core, StepRequest& step) {
    const bool extras = points.any_watch() || counts || trace_left > 0 || core == step.core;
    if (points.any_break())
        return extras ? run_turn<Wide, true, true>(core, step) : run_turn<Wide, true, false>(core, step);
    return extras ? run_turn<Wide, false, true>(core, step) : run_turn<Wide, false, false>(core, step);
}

void on_interrupt(int) { interrupted = 1; }

}  // namespace

void open_debug_machine(const DebugSettings& run_settings, InstructionShow trace) {
    settings = run_settings;
    trace_show = std::move(trace);
    trace_left = trace_show ? settings.trace_count : 0;
    if (settings.profile) counts = std::make_unique<InstructionCounts>();
    served = 1 + core_threads_for(configured_processors());
    for (int core = 0; core < served; ++core)
        exchange_shared_word(core_state_word(core), core_state_unserved, core_state_stopped);
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(settings.timeout_seconds));
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigaction(SIGINT, &action, nullptr);
}

Stop run_debug_machine(int step_core, std::uint64_t steps, const InstructionShow& show) {
    if (powered_off) return stop_of(StopKind::power_off, 0);
    interrupted = 0;
    StepRequest step{steps > 0 ? step_core : -1, steps, &show};
    for (;;) {
        const int core = turn;
        CoreTurn& t = cores[core];
        if (!t.in_burst) {
            if (core == 0)
                if (auto stop = between_bursts()) return *stop;
            exchange_shared_word(core_state_word(core), core_state_stop_request, core_state_stopped);
            if (core != 0 && load_shared_word(core_state_word(core)) != core_state_run) {
                turn = next_core(core);
                continue;
            }
            begin_burst(t.cursor, static_cast<std::uint64_t>(load_shared_word(core_pc_word(core))));
            t.in_burst = true;
        }
        auto stop = settings.narrow ? run_turn_checking<false>(core, step) : run_turn_checking<true>(core, step);
        if (stop) {
            cores[stop->core].skip_break = true;
            return *stop;
        }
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

bool core_running(int core) {
    return core == 0 || cores[core].in_burst || load_shared_word(core_state_word(core)) == core_state_run;
}

std::uint64_t instructions_executed() { return executed; }

const InstructionCounts& profile_counts() { return *counts; }
