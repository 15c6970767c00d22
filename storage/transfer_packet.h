// The 29-byte transfer packet of the upload and download channels, at an odd
// guest address: flag word, checksum byte, four 24-bit header fields and the
// payload word (file offset above three data bytes). The side that fills a
// packet writes the flag word last; the side that empties it clears the flag
// word after reading.
#pragma once

#include <cstdint>

#include "core/memory_map.h"

// Sum modulo 256 of the header fields and the payload word.
std::uint8_t packet_checksum(guest_addr packet);

// Header field 1 to 4: a 24-bit big-endian number.
std::int32_t read_header_field(guest_addr packet, int field);
void write_header_field(guest_addr packet, int field, std::int32_t value);

// The flag word, read before the rest of the packet is looked at, and
// written after the rest of the packet has been.
std::int64_t read_packet_flag(guest_addr packet);
void write_packet_flag(guest_addr packet, std::int64_t value);

// Payload word: the file offset in bits 63 to 24, three data bytes below.
inline constexpr int payload_data_bytes = 3;
std::int64_t make_payload(std::uint64_t offset, const std::uint8_t (&data)[payload_data_bytes]);
void payload_data(std::int64_t payload, std::uint8_t (&data)[payload_data_bytes]);
