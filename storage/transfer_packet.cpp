#include "storage/transfer_packet.h"

#include <atomic>

#include "core/guest_memory.h"

std::uint8_t packet_checksum(guest_addr packet) {
    const guest_addr first = packet_header_field(packet, 1);
    unsigned sum = 0;
    for (guest_addr i = 0; i < packet_checked_bytes; ++i) sum += read_guest_byte(first + i);
    return static_cast<std::uint8_t>(sum);
}

std::int32_t read_header_field(guest_addr packet, int field) {
    const guest_addr at = packet_header_field(packet, field);
    return read_guest_byte(at) << 16 | read_guest_byte(at + 1) << 8 | read_guest_byte(at + 2);
}

void write_header_field(guest_addr packet, int field, std::int32_t value) {
    const guest_addr at = packet_header_field(packet, field);
    write_guest_byte(at, static_cast<std::uint8_t>(value >> 16));
    write_guest_byte(at + 1, static_cast<std::uint8_t>(value >> 8));
    write_guest_byte(at + 2, static_cast<std::uint8_t>(value));
}

// The flag word sits at an odd address, so it cannot be one indivisible
// access; the fences keep the rest of the packet on the right side of it. A
// writer changes the flag word only after the rest of the packet, so a torn
// read costs at most one more look. (ThreadSanitizer knows no fences; its
// builds make every guest access atomic instead.)
std::int64_t read_packet_flag(guest_addr packet) {
    std::int64_t flag = read_guest_word(packet_flag_word(packet));
    if constexpr (!atomic_guest_access) std::atomic_thread_fence(std::memory_order_acquire);
    return flag;
}

void write_packet_flag(guest_addr packet, std::int64_t value) {
    if constexpr (!atomic_guest_access) std::atomic_thread_fence(std::memory_order_release);
    write_guest_word(packet_flag_word(packet), value);
}

std::int64_t make_payload(std::uint64_t offset, const std::uint8_t (&data)[payload_data_bytes]) {
    std::uint64_t payload = offset << 24 | std::uint64_t{data[0]} << 16 | std::uint64_t{data[1]} << 8 | data[2];
    return static_cast<std::int64_t>(payload);
}

void payload_data(std::int64_t payload, std::uint8_t (&data)[payload_data_bytes]) {
    auto bits = static_cast<std::uint64_t>(payload);
    data[0] = static_cast<std::uint8_t>(bits >> 16);
    data[1] = static_cast<std::uint8_t>(bits >> 8);
    data[2] = static_cast<std::uint8_t>(bits);
}
