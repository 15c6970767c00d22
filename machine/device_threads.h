// The device threads of the machine, their slots and their launch order.
#pragma once

#include <span>

#include "core/thread_table.h"

inline constexpr int download_thread_slot = 20;
inline constexpr int video_thread_slot = 21;
inline constexpr int disk1_thread_slot = 22;
inline constexpr int upload_thread_slot = 23;
inline constexpr int input_thread_slot = 25;
inline constexpr int disk0_thread_slot = 41;
inline constexpr int audio_thread_slot = 42;

struct DeviceThread {
    int slot;
    thread_entry entry;
};

// Every device of the deliverables, in launch order.
extern const std::span<const DeviceThread> all_device_threads;
// The disks and the transfer channels alone (a headless machine).
extern const std::span<const DeviceThread> storage_device_threads;
// Every device but sound, in launch order, with a video thread that leaves
// the power-off to the front end (sqrun's window).
extern const std::span<const DeviceThread> silent_device_threads;

// Launches the listed threads in order.
void launch_device_threads(std::span<const DeviceThread> threads);
