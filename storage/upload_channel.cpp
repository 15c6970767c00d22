/*
 * Hands upload.bin to the guest three bytes per packet. open_upload opens the file and resets the
 * counter. Each serve_upload then leaves the packet alone while its flag word is nonzero;
 * otherwise it reads up to three bytes, restarting at offset 0 at end of file, and fills the
 * packet. A file that yields no byte even after rewinding is closed, and upload_service then goes
 * back to open_upload.
 */
#include "storage/upload_channel.h"

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "storage/data_file.h"
#include "storage/transfer_packet.h"

namespace {

constexpr std::int32_t upload_header[4] = {1, 1, 0, 0};
constexpr std::int64_t packet_present = 1;

}  // namespace

bool open_upload(UploadState& upload, const char* path) {
    upload.file = open_data_file_read(path);
    upload.byte_counter = 0;
    return upload.file >= 0;
}

UploadLook serve_upload(UploadState& upload) {
    if (read_packet_flag(upload_packet_address) != 0) return UploadLook::packet_pending;

    std::uint64_t offset = upload.byte_counter;
    int first = read_next_byte(upload.file);
    if (first < 0) {
        first = rewind_data_file(upload.file) ? read_next_byte(upload.file) : -1;
        if (first < 0) {
            close_data_file(upload.file);
            upload.file = -1;
            return UploadLook::file_empty;
        }
        offset = 0;
    }
    // The counter follows the bytes actually read: after a short chunk the
    // file normally ends, but if it has grown meanwhile the next chunk must
    // carry the offset its bytes really come from.
    std::uint8_t data[payload_data_bytes] = {static_cast<std::uint8_t>(first)};
    int read = 1;
    for (; read < payload_data_bytes; ++read) {
        int next = read_next_byte(upload.file);
        if (next < 0) break;
        data[read] = static_cast<std::uint8_t>(next);
    }
    upload.byte_counter = offset + static_cast<std::uint64_t>(read);

    for (int field = 1; field <= 4; ++field) write_header_field(upload_packet_address, field, upload_header[field - 1]);
    write_guest_word(packet_payload_word(upload_packet_address), make_payload(offset, data));
    // The checksum sums the header fields and the payload word, so it is written after both. The
    // flag word comes last so the guest never sees it set over half-written fields.
    write_guest_byte(packet_checksum_byte(upload_packet_address), packet_checksum(upload_packet_address));
    write_packet_flag(upload_packet_address, packet_present);
    return UploadLook::packet_sent;
}
