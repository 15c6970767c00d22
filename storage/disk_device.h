// What a disk thread decides, apart from sleeping: opening its file, and one
// look at its register block (data, position and command word) that serves a
// pending read or write of one byte.
#pragma once

#include <cstdint>

// Size of the disk 0 file made when it is missing: 640 MiB of zero bytes.
inline constexpr std::int64_t created_disk_size = 0x28000000;

// Looks that follow a completed command without a sleep in between.
inline constexpr std::int32_t disk_fast_looks = 999999;

struct DiskState {
    int disk = 0;              // 0 or 1: which register block
    int file = -1;             // open for reading and writing, kept for the run
    std::int64_t size = 0;     // measured once when opened
    std::int32_t countdown = 0;  // fast looks left
};

// Opens the disk file for reading and writing, measures it and writes 1
// into the command word. With create_missing, a file that does not exist is
// first made as created_disk_size zero bytes. False (command word left as it
// is) when no file could be opened.
bool open_disk(DiskState& disk, const char* path, bool create_missing);

// Whether this look is preceded by a sleep: not while fast looks remain.
bool disk_look_sleeps(DiskState& disk);

// Serves a read (command 2) and then a write (command 4) if the guest has
// asked for one: the data word gets the byte or -1, then the command word
// becomes 3 or 5 and the fast looks start again. A written byte is in the
// file before 5 is published.
void serve_disk_command(DiskState& disk);
