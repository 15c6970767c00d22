/*
 * Takes download packets from guest memory and writes their data into the download file. A packet
 * with a bad checksum is dropped by clearing its flag. A write that fails leaves the flag set, so
 * the same packet is tried again on later polls. Only the first failure and the recovery are
 * printed.
 */
#include "storage/download_channel.h"

#include <cerrno>
#include <cstring>

#include "core/build_config.h"
#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "storage/data_file.h"
#include "storage/transfer_packet.h"

namespace {

constexpr std::int32_t write_request = 3;  // in header field 3 or 4
constexpr std::int64_t packet_taken = 0;
constexpr int fast_poll_us = 1;
constexpr int slow_poll_us = 20;

// "... cannot be written (error): the download waits." and "... can be
// written again: the download goes on." (ISO 8859-2 bytes).
constexpr char failing_message[] = "%s nem \xEDrhat\xF3 (%s): a let\xF6lt\xE9s v\xE1r.\n";
constexpr char recovered_message[] = "%s ism\xE9t \xEDrhat\xF3: a let\xF6lt\xE9s folytat\xF3" "dik.\n";

bool asks_for_write() {
    return read_header_field(download_packet_address, 3) == write_request ||
           read_header_field(download_packet_address, 4) == write_request;
}

// Writes the packet's data bytes; true when they are in the file or the
// packet asks for no write that this build can make.
bool write_packet(const DownloadState& download) {
    if (!asks_for_write()) return true;
    std::int64_t payload = read_guest_word(packet_payload_word(download_packet_address));
    std::int64_t offset = download_offset(payload);
    // A negative offset from a 32-bit build skips the write, yet the packet still counts as done.
    if (offset < 0) return true;
    std::uint8_t data[payload_data_bytes];
    payload_data(payload, data);
    return write_data_bytes(download.file, data, payload_data_bytes, offset);
}

}  // namespace

int download_poll_sleep_us(DownloadState& download) {
    // Each packet refills fast_polls, so the poll interval stays at 1 µs for that many polls after
    // it and then falls back to 20 µs.
    if (download.fast_polls == 0) return slow_poll_us;
    --download.fast_polls;
    return fast_poll_us;
}

std::int64_t download_offset(std::int64_t payload) {
    // The offset is the payload's bits above bit 23. For example, 0x100000000 >> 24 gives 256.
    auto bits = static_cast<std::uint64_t>(payload) >> 24;
    if constexpr (wide_file_offsets) {
        return static_cast<std::int64_t>(bits);
    } else {
        // In 32-bit builds, bits 0x80000000 become a negative int32 and give -1.
        auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        return offset < 0 ? -1 : offset;
    }
}

bool serve_download(DownloadState& download, const char* path, std::FILE* messages) {
    if (read_packet_flag(download_packet_address) == 0) return false;
    download.fast_polls = download_fast_polls;
    // A checksum mismatch clears the flag without writing, so that packet's data is lost.
    if (packet_checksum(download_packet_address) != read_guest_byte(packet_checksum_byte(download_packet_address))) {
        write_packet_flag(download_packet_address, packet_taken);
        return true;
    }
    // The file is opened, and truncated, on the first valid packet. If the open fails, it is tried
    // again with the next poll because file stays -1.
    if (download.file < 0) download.file = open_data_file_truncated(path);
    if (download.file < 0 || !write_packet(download)) {
        // errno comes from whichever call failed last, the open or the write.
        if (!download.failing) std::fprintf(messages, failing_message, path, std::strerror(errno));
        download.failing = true;
        return true;
    }
    if (download.failing) std::fprintf(messages, recovered_message, path);
    download.failing = false;
    // The flag is cleared only after the data is in the file.
    write_packet_flag(download_packet_address, packet_taken);
    return true;
}
