/*
 * Keeps pthread handles in a fixed table indexed by slot number. Launching records whether
 * creation succeeded, and joining waits for the thread and empties the slot. The core launcher
 * takes its thread count from the host's configured processors unless it is given one, and counts
 * only the threads actually created.
 */
#include "core/thread_table.h"

#include <pthread.h>
#include <algorithm>
#include <unistd.h>

#include "core/memory_map.h"

namespace {

// A static table: it exists from the start, so it can never fail to be made.
struct ThreadSlot {
    pthread_t handle;
    bool used;
};
ThreadSlot thread_table[thread_slot_count];

bool usable_slot(int slot) { return slot >= 1 && slot < thread_slot_count; }

}  // namespace

int launch_thread(int slot, thread_entry entry, void* argument) {
    if (!usable_slot(slot)) return 0;
    ThreadSlot& s = thread_table[slot];
    // A failed create leaves the slot unused, so join_thread refuses it.
    s.used = pthread_create(&s.handle, nullptr, entry, argument) == 0;
    return 1;
}

int join_thread(int slot) {
    if (!usable_slot(slot) || !thread_table[slot].used) return 0;
    pthread_join(thread_table[slot].handle, nullptr);
    thread_table[slot].used = false;
    return 1;
}

int core_threads_for(long n) {
    if (n <= 1) return 0;
    // Worked example: 8 processors give 7 core threads, and 20 processors give the cap of 12.
    return n - 1 < core_count - 1 ? static_cast<int>(n - 1) : core_count - 1;
}

long configured_processors() { return sysconf(_SC_NPROCESSORS_CONF); }

int launch_core_threads(thread_entry entry, int core_threads) {
    // A negative count asks for the count from the host's processors; an explicit count is only
    // capped at 12.
    int cores = core_threads < 0 ? core_threads_for(configured_processors()) : std::min(core_threads, core_count - 1);
    int launched = 0;
    for (int core = 1; core <= cores; ++core) {
        // The core number travels as a pointer-sized integer that core_argument reads back.
        launch_thread(core_thread_slot(core), entry, reinterpret_cast<void*>(static_cast<long>(core)));
        if (thread_table[core_thread_slot(core)].used) ++launched;
    }
    return launched;
}
