// Guest memory of a running engine, read and written from outside through
// /proc/PID/mem. Under qemu-i386 the block lives inside qemu's process, where
// the kernel may merge it with a neighbouring mapping; the block is therefore
// found by content (the start-up constant and the filled last MiB) rather
// than by the exact size of a mapping.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace system_test {

class RemoteGuestMemory {
public:
    // Looks once for the guest block in the process; empty while start-up has
    // not yet written the start-up constant.
    static std::optional<RemoteGuestMemory> find(pid_t pid);

    RemoteGuestMemory(RemoteGuestMemory&& other) noexcept;
    RemoteGuestMemory& operator=(RemoteGuestMemory&& other) noexcept;
    RemoteGuestMemory(const RemoteGuestMemory&) = delete;
    RemoteGuestMemory& operator=(const RemoteGuestMemory&) = delete;
    ~RemoteGuestMemory();

    // The big-endian guest word at a guest address.
    std::int64_t word(std::uint64_t address) const;
    void set_word(std::uint64_t address, std::int64_t value) const;
    std::vector<std::uint8_t> bytes(std::uint64_t address, std::size_t count) const;
    void set_bytes(std::uint64_t address, const std::vector<std::uint8_t>& data) const;
    // The NUL-terminated string at address, at most `max` characters.
    std::string c_string(std::uint64_t address, std::size_t max) const;

    std::uint64_t host_address() const { return base_; }

private:
    RemoteGuestMemory(int fd, std::uint64_t base) : fd_(fd), base_(base) {}
    int fd_;
    std::uint64_t base_;  // host address of guest byte 0 in the process
};

}  // namespace system_test
