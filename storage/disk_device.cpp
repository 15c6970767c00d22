/*
 * Serves the disk's one-byte commands. Each completed command writes the data word, then the
 * command word, and restarts the fast-look countdown.
 */
#include "storage/disk_device.h"

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "storage/data_file.h"

namespace {

constexpr std::int64_t failed = -1;

bool within_disk(const DiskState& disk, std::int64_t position) {
    // Comparing as unsigned makes a negative position fail too: -1 becomes 2^64 - 1, which is
    // never below the size.
    return static_cast<std::uint64_t>(position) < static_cast<std::uint64_t>(disk.size);
}

void complete(DiskState& disk, std::int64_t result, std::int64_t done) {
    // The data word first: a guest that sees the command word change also
    // sees the result.
    store_shared_word(disk_data_word(disk.disk), result);
    store_shared_word(disk_command_word(disk.disk), done);
    disk.countdown = disk_fast_looks;
}

void serve_read(DiskState& disk) {
    std::int64_t position = read_guest_word(disk_position_word(disk.disk));
    // An out-of-range position never touches the file and reports -1.
    std::int64_t result = within_disk(disk, position) ? read_data_byte(disk.file, position) : failed;
    complete(disk, result, disk_command_read_done);
}

void serve_write(DiskState& disk) {
    std::int64_t position = read_guest_word(disk_position_word(disk.disk));
    auto byte = static_cast<std::uint8_t>(read_guest_word(disk_data_word(disk.disk)));
    // A successful write echoes the written byte. Writes stay inside the measured size, so the
    // disk never grows.
    std::int64_t result = within_disk(disk, position) && write_data_bytes(disk.file, &byte, 1, position) ? byte : failed;
    complete(disk, result, disk_command_write_done);
}

}  // namespace

bool open_disk(DiskState& disk, const char* path, bool create_missing) {
    int file = open_data_file_rw(path);
    // A file is made only when opening failed and nothing exists at the path. An existing file
    // that is too large or not regular is left alone.
    if (file < 0 && create_missing && !data_file_exists(path)) file = create_zero_file(path, created_disk_size);
    if (file < 0) return false;
    std::int64_t size = measure_data_file(file);
    if (size < 0) {
        close_data_file(file);
        return false;
    }
    disk.file = file;
    disk.size = size;
    store_shared_word(disk_command_word(disk.disk), disk_command_ready);
    return true;
}

bool disk_look_sleeps(DiskState& disk) {
    // Each look decrements the countdown until it reaches 1. That look sleeps, and the countdown
    // rests at 0, so every later look sleeps until the next command.
    if (disk.countdown > 1) {
        --disk.countdown;
        return false;
    }
    disk.countdown = 0;
    return true;
}

void serve_disk_command(DiskState& disk) {
    if (load_shared_word(disk_command_word(disk.disk)) == disk_command_read) serve_read(disk);
    // The word is loaded again, so after a read it holds 3 and no write is served in the same
    // look.
    if (load_shared_word(disk_command_word(disk.disk)) == disk_command_write) serve_write(disk);
}
