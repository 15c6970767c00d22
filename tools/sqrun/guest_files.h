// sqrun's file service for the guest's C library: the file and clock
// requests of the console (console_kind_open .. console_kind_time in
// core/memory_map.h), on files inside one directory. No path may leave it:
// not by "..", not as an absolute path, not through a symbolic link.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory_map.h"

// Opens the directory the guest's files live in (relative to the current
// directory). False with a one-line reason when it is missing or not a
// directory.
bool open_guest_files(const std::string& directory, std::string& reason);

bool is_file_request(std::int64_t kind);

// Carries out a file or clock request whose arguments are in the block at
// `block`: the status for the operand word (a handle, a count or a position,
// or a negative errno value). Guest memory outside the request's own
// buffers is never touched; a buffer or block past the end of guest memory
// gives -EINVAL.
std::int64_t serve_file_request(std::int64_t kind, std::int64_t block);

// Closes every handle the guest left open, and the directory.
void close_guest_files();
