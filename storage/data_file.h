// The host data files behind the disks and the transfer channels, as plain
// descriptors. Nothing is buffered in the process: a write has reached the
// file (the kernel's page cache) when the call returns, so what the guest has
// seen completed survives the process being killed.
//
// Files of file_size_limit bytes or more cannot be opened (32-bit file
// offsets in the 32-bit deliverables).
#pragma once

#include <cstdint>

// No open waits: a FIFO whose other end nobody holds fails at once (or,
// where only regular files are taken, is refused).

// Opens an existing regular file for reading and writing. -1 when that
// fails, the file is too large (errno EFBIG) or not a regular file (EINVAL).
int open_data_file_rw(const char* path);

// Opens an existing regular file for reading. -1 as open_data_file_rw.
int open_data_file_read(const char* path);

// Opens the file for writing, created or cut to length 0; a device (such as
// /dev/null) too. -1 on failure.
int open_data_file_truncated(const char* path);

// Creates a new file of `size` zero bytes (sparse) and opens it for reading
// and writing. -1 when the file exists or cannot be made; a file this call
// made but could not size is removed again.
int create_zero_file(const char* path, std::int64_t size);

bool data_file_exists(const char* path);

// The size in bytes (seek to the end and back to the start), -1 on failure.
std::int64_t measure_data_file(int file);

// The byte at `position` (0 to 255), or -1 when none can be read.
int read_data_byte(int file, std::int64_t position);

// Writes `count` bytes at `position`; true when all of them were written.
// Bytes between the old end of the file and `position` read as zero.
bool write_data_bytes(int file, const std::uint8_t* bytes, int count, std::int64_t position);

// Sequential reading from the file's own position: the next byte, or -1 at
// the end of the file or on failure.
int read_next_byte(int file);
bool rewind_data_file(int file);

void close_data_file(int file);
