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

// Under ThreadSanitizer every access to guest memory is a relaxed atomic one.
// Guest memory is the wire between the guest's cores and the device threads:
// the guest has no locks, and what the two sides see of each other's writes
// is the guest's business. The sanitizer then checks the host's own shared
// state. Other builds copy plainly (single moves on x86).
#if defined(__SANITIZE_THREAD__)
#define GUEST_MEMORY_ATOMIC_ACCESS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GUEST_MEMORY_ATOMIC_ACCESS 1
#endif
#endif
#ifdef GUEST_MEMORY_ATOMIC_ACCESS
inline constexpr bool atomic_guest_access = true;
#else
inline constexpr bool atomic_guest_access = false;
#endif

// Copies n bytes out of or into guest memory: whole aligned words and
// halves at once, anything else byte by byte.
inline void load_guest_bytes(void* to, const std::uint8_t* from, std::size_t n) {
    if constexpr (atomic_guest_access) {
        auto at = reinterpret_cast<std::uintptr_t>(from);
        if (n == 8 && at % 8 == 0) {
            std::uint64_t v = __atomic_load_n(reinterpret_cast<const std::uint64_t*>(from), __ATOMIC_RELAXED);
            std::memcpy(to, &v, 8);
        } else if (n == 4 && at % 4 == 0) {
            std::uint32_t v = __atomic_load_n(reinterpret_cast<const std::uint32_t*>(from), __ATOMIC_RELAXED);
            std::memcpy(to, &v, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                static_cast<std::uint8_t*>(to)[i] = __atomic_load_n(from + i, __ATOMIC_RELAXED);
        }
    } else {
        std::memcpy(to, from, n);
    }
}

inline void store_guest_bytes(std::uint8_t* to, const void* from, std::size_t n) {
    if constexpr (atomic_guest_access) {
        auto at = reinterpret_cast<std::uintptr_t>(to);
        if (n == 8 && at % 8 == 0) {
            std::uint64_t v;
            std::memcpy(&v, from, 8);
            __atomic_store_n(reinterpret_cast<std::uint64_t*>(to), v, __ATOMIC_RELAXED);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                __atomic_store_n(to + i, static_cast<const std::uint8_t*>(from)[i], __ATOMIC_RELAXED);
        }
    } else {
        std::memcpy(to, from, n);
    }
}

inline std::uint8_t read_guest_byte(guest_addr address) {
    std::uint8_t byte;
    load_guest_bytes(&byte, guest_memory + address, 1);
    return byte;
}

inline void write_guest_byte(guest_addr address, std::uint8_t byte) {
    store_guest_bytes(guest_memory + address, &byte, 1);
}

// Plain accesses at any byte address, for words no other thread uses at the
// same moment.
inline std::int64_t read_guest_word(guest_addr address) {
    std::uint64_t raw;
    load_guest_bytes(&raw, guest_memory + address, 8);
    return static_cast<std::int64_t>(bswap_word(raw));
}

inline void write_guest_word(guest_addr address, std::int64_t value) {
    std::uint64_t raw = bswap_word(static_cast<std::uint64_t>(value));
    store_guest_bytes(guest_memory + address, &raw, 8);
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

// Loads the boot image (disk 0, storage/data_paths.h) to address 0,
// at most `boot_image_limit` bytes. Returns false when it cannot be opened.
bool load_boot_image(const char* path);
