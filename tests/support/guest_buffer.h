// A private block the size of guest memory (with its slack) for tests that
// run executors side by side; zero-filled, released at scope end.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <stdexcept>

#include "core/guest_memory.h"

struct GuestBuffer {
    std::uint8_t* bytes;
    GuestBuffer() {
        void* block = mmap(nullptr, std::size_t{guest_memory_size} + guest_memory_slack, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED) throw std::runtime_error("no memory for a guest buffer");
        bytes = static_cast<std::uint8_t*>(block);
    }
    ~GuestBuffer() { munmap(bytes, std::size_t{guest_memory_size} + guest_memory_slack); }
    GuestBuffer(const GuestBuffer&) = delete;
    GuestBuffer& operator=(const GuestBuffer&) = delete;

    std::int64_t word(std::uint64_t address) const {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | bytes[address + i];
        return static_cast<std::int64_t>(v);
    }
    void set_word(std::uint64_t address, std::int64_t value) {
        auto v = static_cast<std::uint64_t>(value);
        for (int i = 7; i >= 0; --i, v >>= 8) bytes[address + i] = static_cast<std::uint8_t>(v);
    }
};
