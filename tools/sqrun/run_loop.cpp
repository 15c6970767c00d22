/*
 * Runs the guest's cores: core 0 on the calling thread and the others on launched threads, each in
 * core_loop. Each loop waits on its core's state word, then runs a burst from the PC word and
 * stores the next PC back. Only core 0 does the housekeeping in between_bursts and decides when
 * the run ends. end_reason is set once, and every loop polls it. Each launched thread parks for
 * good after its loop and counts itself in parked_threads, so run_machine returns only when all of
 * them have stopped touching the PC words.
 */
#include "tools/sqrun/run_loop.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "core/cores.h"
#include "core/executor.h"
#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "core/thread_table.h"
#include "tools/sqrun/console.h"
#include "tools/sqrun/interrupt.h"
#include "tools/sqrun/keyboard_note.h"

namespace {

RunSettings settings;
// -1 while running, otherwise a RunEnd value.
std::atomic<int> end_reason{-1};
std::atomic<int> parked_threads{0};

bool run_ended() { return end_reason.load() >= 0; }

void end_run(RunEnd reason) {
    int none = -1;
    // The exchange succeeds only from -1, so the first reason wins and later ones are dropped.
    end_reason.compare_exchange_strong(none, static_cast<int>(reason));
}

std::uint64_t burst(std::uint64_t pc) {
    // The narrow engine takes the PC cut to 32 bits.
    if (settings.narrow) return run_burst_on<false>(guest_memory, static_cast<std::uint32_t>(pc));
    return run_burst(pc);  // engine64's translated bursts
}

// What core 0 does between two bursts.
void between_bursts(std::chrono::steady_clock::time_point deadline) {
    update_guest_clock();
    drain_console(stdout);
    if (settings.keyboard_note) watch_keyboard_reads();
    if (load_shared_word(core_state_word(0)) == core_state_power_off) {
        // The console is drained until empty so output written before power-off is not lost.
        while (drain_console(stdout)) {
        }
        end_run(RunEnd::power_off);
    } else if (interrupt_requested()) {
        end_run(RunEnd::interrupt);
    } else if (settings.timeout_seconds > 0 && std::chrono::steady_clock::now() >= deadline) {
        end_run(RunEnd::timeout);
    }
}

void core_loop(int core, std::chrono::steady_clock::time_point deadline) {
    const guest_addr pc_word = core_pc_word(core);
    exchange_shared_word(core_state_word(core), core_state_unserved, core_state_stopped);
    for (;;) {
        if (core == 0) between_bursts(deadline);
        if (run_ended()) return;
        std::int64_t idle_count = 0;
        // Waits until look_at_core_state lets the core run, checking for the end each time so a
        // waiting core can still leave.
        while (!look_at_core_state(core, idle_count))
            if (run_ended()) return;
        auto pc = static_cast<std::uint64_t>(load_shared_word(pc_word));
        // burst returns where the core goes next, stored back for the next turn.
        store_shared_word(pc_word, static_cast<std::int64_t>(burst(pc)));
    }
}

void* core_thread_entry(void* argument) {
    // A default deadline: only core 0 checks the timeout.
    core_loop(core_argument(argument), {});
    ++parked_threads;
    // The thread never returns; pause keeps it parked.
    for (;;) pause();
}

}  // namespace

RunEnd run_machine(const RunSettings& run_settings) {
    settings = run_settings;

    // With a timeout of 0 the deadline is already past, but between_bursts checks it only for a
    // positive timeout.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(settings.timeout_seconds));
    int threads = launch_core_threads(core_thread_entry, settings.cores - 1);
    core_loop(0, deadline);
    // Each core ends its burst, or its look at the state word, and parks.
    while (parked_threads.load() < threads) usleep(1000);
    return static_cast<RunEnd>(end_reason.load());
}
