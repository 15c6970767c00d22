/*
 * Runs one disk for the whole run. Disk 1 retries its open every 200 ms and never creates a file.
 * Disk 0 creates a missing file; if it cannot be opened, the thread only sleeps.
 */
#include "storage/disk_service.h"

#include <unistd.h>

#include "storage/data_paths.h"
#include "storage/disk_device.h"

namespace {

constexpr useconds_t disk1_retry_us = 200000;
constexpr useconds_t look_sleep_us = 3000;

}  // namespace

void disk_service(int disk) {
    DiskState state;
    state.disk = disk;
    if (disk == 1) {
        while (!open_disk(state, data_file_paths.disk1.c_str(), false)) usleep(disk1_retry_us);
    } else if (!open_disk(state, data_file_paths.disk0.c_str(), true)) {
        for (;;) usleep(look_sleep_us);  // unserved: the command word stays 0
    }
    for (;;) {
        // Sleeps only once the fast looks are used up.
        if (disk_look_sleeps(state)) usleep(look_sleep_us);
        serve_disk_command(state);
    }
}

// disk_service never returns, so the entry needs no return value.
void* disk0_thread(void*) { disk_service(0); }

void* disk1_thread(void*) { disk_service(1); }
