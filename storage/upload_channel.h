// The upload channel: upload.bin handed to the guest three bytes at a time
// in the upload packet, from offset 0 to its end and again from the start,
// for as long as the system runs.
#pragma once

#include <cstdint>

struct UploadState {
    int file = -1;                  // upload.bin, read cyclically
    std::uint64_t byte_counter = 0;  // offset of the next chunk
};

// Opens the file for reading and starts at offset 0. False when it cannot
// be opened.
bool open_upload(UploadState& upload, const char* path);

enum class UploadLook {
    packet_pending,  // the guest has not taken the last packet yet
    packet_sent,
    file_empty,  // nothing to send: the file has been closed
};

// One look after the poll sleep: when the upload packet is empty, fills it
// with the next chunk (a short last chunk padded with zero bytes) and sets
// the flag word last.
UploadLook serve_upload(UploadState& upload);
