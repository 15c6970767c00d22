// The thread table: 1024 numbered slots (1 to 1023 usable) in which every
// host thread but the main thread is started.
#pragma once

using thread_entry = void* (*)(void*);

inline constexpr int thread_slot_count = 1024;

// Fixed slots of the long-lived threads.
inline constexpr int download_thread_slot = 20;
inline constexpr int video_thread_slot = 21;
inline constexpr int disk1_thread_slot = 22;
inline constexpr int upload_thread_slot = 23;
inline constexpr int input_thread_slot = 25;
inline constexpr int disk0_thread_slot = 41;
inline constexpr int audio_thread_slot = 42;
inline constexpr int core_thread_slot(int core) { return 25 + core; }

// Starts entry on a new thread with default attributes and records it in the
// slot. Returns 0 for a slot outside 1..1023, otherwise 1 (also when the
// thread could not be created; the slot then stays empty).
int launch_thread(int slot, thread_entry entry);

// Waits for the thread in the slot and empties the slot. Returns 0 for a slot
// outside 1..1023 or an empty slot, otherwise 1.
int join_thread(int slot);

// The number of core threads (cores 1 to 12) for n configured processors.
int core_threads_for(long configured_processors);

// The host's configured processors (sysconf _SC_NPROCESSORS_CONF).
long configured_processors();

// Launches the device threads in slot order, then the core threads.
void start_device_threads();
