#include "core/thread_table.h"

#include <pthread.h>
#include <unistd.h>

#include <utility>

#include "audio/audio_thread.h"
#include "core/cores.h"
#include "core/memory_map.h"
#include "input/input_thread.h"
#include "storage/disk_service.h"
#include "storage/transfer_service.h"
#include "video/video_thread.h"

namespace {

// A static table: it exists from the start, so it can never fail to be made.
struct ThreadSlot {
    pthread_t handle;
    bool used;
};
ThreadSlot thread_table[thread_slot_count];

bool usable_slot(int slot) { return slot >= 1 && slot < thread_slot_count; }

template <int Core>
void* core_thread(void*) {
    core_service_loop(Core);
}

template <int... Cores>
constexpr thread_entry core_entries_for(int core, std::integer_sequence<int, Cores...>) {
    constexpr thread_entry entries[] = {core_thread<Cores>...};
    return entries[core];
}

thread_entry core_entry(int core) { return core_entries_for(core, std::make_integer_sequence<int, core_count>{}); }

// Device threads in launch order; a device whose body does not exist yet has
// no entry and is not launched.
struct DeviceThread {
    int slot;
    thread_entry entry;
};
constexpr DeviceThread device_threads[] = {
    {download_thread_slot, download_service},
    {video_thread_slot, video_thread},
    {disk1_thread_slot, disk1_thread},
    {upload_thread_slot, upload_service},
    {input_thread_slot, input_thread},
    {disk0_thread_slot, disk0_thread},
    {audio_thread_slot, audio_thread},
};

}  // namespace

int launch_thread(int slot, thread_entry entry) {
    if (!usable_slot(slot)) return 0;
    ThreadSlot& s = thread_table[slot];
    s.used = pthread_create(&s.handle, nullptr, entry, nullptr) == 0;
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
    return n - 1 < core_count - 1 ? static_cast<int>(n - 1) : core_count - 1;
}

long configured_processors() { return sysconf(_SC_NPROCESSORS_CONF); }

void start_device_threads() {
    for (const DeviceThread& device : device_threads)
        if (device.entry) launch_thread(device.slot, device.entry);
    int cores = core_threads_for(configured_processors());
    for (int core = 1; core <= cores; ++core) launch_thread(core_thread_slot(core), core_entry(core));
}
