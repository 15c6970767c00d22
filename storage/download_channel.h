// The download channel: the guest sends three bytes at a time in the
// download packet, and they are written into download.bin at the offset the
// packet names. The first packet with a correct checksum in a run empties
// the file.
#pragma once

#include <cstdint>
#include <cstdio>

// Polls at 1 µs that follow a packet, before the poll period is 20 µs again.
inline constexpr int download_fast_polls = 99;

struct DownloadState {
    int file = -1;         // download.bin, from the first accepted packet on
    int fast_polls = 0;    // 0 to download_fast_polls
    bool failing = false;  // the last packet could not be put into the file
};

// The sleep before the next poll, in microseconds, counting down the fast
// polls.
int download_poll_sleep_us(DownloadState& download);

// The file offset a payload names, or -1 when this build's file offsets
// cannot reach it (signed 32-bit offsets in the 32-bit deliverables).
std::int64_t download_offset(std::int64_t payload);

// Handles the download packet if the guest has sent one; false when the
// flag word is 0. A packet with a wrong checksum is dropped. An accepted one
// whose header field 3 or 4 is 3 is written to the file (opened at `path`
// and emptied by the first accepted packet); then the flag word returns to
// 0. A packet whose file cannot be opened or written stays pending, to be
// handled again; the guest then waits, so `messages` gets one line naming
// the file and the error when such failures begin, and one when a packet is
// taken again.
bool serve_download(DownloadState& download, const char* path, std::FILE* messages);
