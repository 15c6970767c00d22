// The thread table: 1024 numbered slots (1 to 1023 usable) in which every
// host thread but the main thread is started. Which threads run, and in
// which slots, is the front end's choice (machine/device_threads.h).
#pragma once

using thread_entry = void* (*)(void*);

inline constexpr int thread_slot_count = 1024;

// Core threads (cores 1 to 12) take the slots after 25.
inline constexpr int core_thread_slot(int core) { return 25 + core; }

// Starts entry(argument) on a new thread with default attributes and records
// it in the slot. Returns 0 for a slot outside 1..1023, otherwise 1 (also
// when the thread could not be created; the slot then stays empty).
int launch_thread(int slot, thread_entry entry, void* argument = nullptr);

// Waits for the thread in the slot and empties the slot. Returns 0 for a slot
// outside 1..1023 or an empty slot, otherwise 1.
int join_thread(int slot);

// The number of core threads (cores 1 to 12) for n configured processors.
int core_threads_for(long configured_processors);

// The host's configured processors (sysconf _SC_NPROCESSORS_CONF).
long configured_processors();

// Launches entry for cores 1 .. core_threads (by default
// core_threads_for(configured_processors()), at most 12), each with its core
// number as the argument (see core_argument), in its slot. Returns how many
// threads were created.
int launch_core_threads(thread_entry entry, int core_threads = -1);

// The core number that launch_core_threads hands a core thread.
inline int core_argument(void* argument) { return static_cast<int>(reinterpret_cast<long>(argument)); }
