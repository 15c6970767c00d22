// Guest memory: one block of 512 MiB that every thread reaches through
// `guest_memory`. Guest words are big-endian; this host is little-endian and
// converts on every access.
//
// Addresses outside guest memory: the executor reduces every operand and
// program counter modulo the size of guest memory (the low 29 bits), and the
// block is followed by a slack area so that a word or instruction starting in
// the last bytes of guest memory stays inside the allocation. Nothing a guest
// does can make the host touch memory outside the block and its slack.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/memory_map.h"

// Bytes after the end of guest memory that belong to the same allocation:
// enough for an instruction (24 bytes) starting at the last guest address.
inline constexpr std::uint32_t guest_memory_slack = 4096;

extern std::uint8_t* guest_memory;

// Maps the block (zero-filled) and fills the last MiB with 0x07. Returns false
// when the memory cannot be had.
bool allocate_guest_memory();

inline std::uint64_t bswap_word(std::uint64_t v) { return __builtin_bswap64(v); }

// Plain accesses at any byte address, for words no other thread uses at the
// same moment.
inline std::int64_t read_guest_word(guest_addr address) {
    std::uint64_t raw;
    std::memcpy(&raw, guest_memory + address, 8);
    return static_cast<std::int64_t>(bswap_word(raw));
}

inline void write_guest_word(guest_addr address, std::int64_t value) {
    std::uint64_t raw = bswap_word(static_cast<std::uint64_t>(value));
    std::memcpy(guest_memory + address, &raw, 8);
}

// Indivisible 8-byte accesses for control words that another thread may read
// while they are written (state words, clock, screen size, input block). The
// address must be a multiple of 8. On x86 these are plain moves (no lock).
inline std::int64_t load_shared_word(guest_addr address) {
    auto* p = reinterpret_cast<std::uint64_t*>(guest_memory + address);
    return static_cast<std::int64_t>(bswap_word(__atomic_load_n(p, __ATOMIC_ACQUIRE)));
}

inline void store_shared_word(guest_addr address, std::int64_t value) {
    auto* p = reinterpret_cast<std::uint64_t*>(guest_memory + address);
    __atomic_store_n(p, bswap_word(static_cast<std::uint64_t>(value)), __ATOMIC_RELEASE);
}

// Writes `desired` only if the word still holds `expected`, as one
// compare-and-exchange. Returns whether it wrote.
inline bool exchange_shared_word(guest_addr address, std::int64_t expected, std::int64_t desired) {
    auto* p = reinterpret_cast<std::uint64_t*>(guest_memory + address);
    std::uint64_t want = bswap_word(static_cast<std::uint64_t>(expected));
    return __atomic_compare_exchange_n(p, &want, bswap_word(static_cast<std::uint64_t>(desired)), false,
                                       __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// Loads "../../disk0.bin" (relative to the working directory) to address 0,
// at most `boot_image_limit` bytes. Returns false when it cannot be opened.
bool load_boot_image(const char* path);
