/*
 * Three fixed tables of slot and entry pairs, exposed as spans. launch_device_threads starts each
 * listed entry in its slot, in table order. The full table holds seven devices. The storage table
 * keeps only the four disk and transfer threads. The silent table drops audio and uses
 * refresh_only_video_thread.
 */
#include "machine/device_threads.h"

#include "audio/audio_thread.h"
#include "input/input_thread.h"
#include "storage/disk_service.h"
#include "storage/transfer_service.h"
#include "video/video_thread.h"

namespace {

// Listed in ascending slot order: 20, 21, 22, 23, 25, 41, 42.
constexpr DeviceThread every_device[] = {
    {download_thread_slot, download_service},
    {video_thread_slot, video_thread},
    {disk1_thread_slot, disk1_thread},
    {upload_thread_slot, upload_service},
    {input_thread_slot, input_thread},
    {disk0_thread_slot, disk0_thread},
    {audio_thread_slot, audio_thread},
};

constexpr DeviceThread storage_devices[] = {
    {download_thread_slot, download_service},
    {disk1_thread_slot, disk1_thread},
    {upload_thread_slot, upload_service},
    {disk0_thread_slot, disk0_thread},
};

// Same order as every_device, with only the video entry swapped and audio left out.
constexpr DeviceThread silent_devices[] = {
    {download_thread_slot, download_service},
    {video_thread_slot, refresh_only_video_thread},
    {disk1_thread_slot, disk1_thread},
    {upload_thread_slot, upload_service},
    {input_thread_slot, input_thread},
    {disk0_thread_slot, disk0_thread},
};

}  // namespace

// The spans view static arrays, so they stay valid for the whole run.
const std::span<const DeviceThread> all_device_threads = every_device;
const std::span<const DeviceThread> storage_device_threads = storage_devices;
const std::span<const DeviceThread> silent_device_threads = silent_devices;

void launch_device_threads(std::span<const DeviceThread> threads) {
    for (const DeviceThread& device : threads) launch_thread(device.slot, device.entry);
}
