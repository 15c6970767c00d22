/*
 * Finds the engine's guest memory block inside another process and reads and writes it through
 * /proc/PID/mem. find() lists the writable mappings from /proc/PID/maps and tests each
 * page-aligned base inside them by content. On a match it hands the open descriptor and the base
 * to a RemoteGuestMemory, which owns the descriptor from then on. Every later access adds the
 * guest address to that base, and words are big-endian, with the most significant byte at the
 * lowest address.
 */
#include "tests/support/remote_guest_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tests/support/guest_map.h"

namespace system_test {

namespace {

// The engine's block: guest memory plus one page of slack.
constexpr std::uint64_t block_size = guest_map::memory_size + 4096;
constexpr std::uint64_t page = 4096;
constexpr std::uint64_t max_mapping = std::uint64_t{16} << 30;

struct Mapping {
    std::uint64_t start;
    std::uint64_t end;
};

// Returns the readable and writable mappings large enough to hold the block. Mappings of exactly
// the block's size move to the front, and the rest keep their /proc order.
std::vector<Mapping> writable_mappings(pid_t pid) {
    std::vector<Mapping> found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') continue;
        std::size_t dash = range.find('-');
        // Each line begins with "start-end" in hexadecimal; end is exclusive, so end - start is
        // the mapping's size.
        Mapping m{std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16)};
        // Sanitizer runtimes map terabytes of shadow memory; no real
        // neighbourhood of the block comes near that size.
        if (m.end - m.start >= block_size && m.end - m.start <= max_mapping) found.push_back(m);
    }
    // The engine's own mapping has exactly the block's size: look there first.
    std::stable_partition(found.begin(), found.end(),
                          [](const Mapping& m) { return m.end - m.start == block_size; });
    return found;
}

bool read_at(int fd, std::uint64_t host_address, void* out, std::size_t count) {
    // A short or failed pread counts as failure. Offsets into /proc/PID/mem are the process's
    // virtual addresses.
    return pread(fd, out, count, static_cast<off_t>(host_address)) == static_cast<ssize_t>(count);
}

std::int64_t big_endian(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

bool filled(int fd, std::uint64_t host_address) {
    std::uint8_t word[8];
    if (!read_at(fd, host_address, word, 8)) return false;
    for (std::uint8_t b : word)
        if (b != guest_map::fill_byte) return false;
    return true;
}

// Whether guest memory starts at `base`: the start-up constant is in place
// and the filled MiB begins and ends where it should (a base off by some
// pages would see zero at one of its ends).
bool looks_like_guest_memory(int fd, std::uint64_t base) {
    std::uint8_t word[8];
    if (!read_at(fd, base + guest_map::startup_constant_word, word, 8)) return false;
    if (big_endian(word) != guest_map::startup_constant) return false;
    // With memory_size 0x20000000, the two probes sit at base+0x1FF00000 and base+0x1FFFFFF8, the
    // first and last words of the filled MiB.
    return filled(fd, base + guest_map::fill_area) && filled(fd, base + guest_map::memory_size - 8);
}

}  // namespace

std::optional<RemoteGuestMemory> RemoteGuestMemory::find(pid_t pid) {
    std::vector<Mapping> candidates = writable_mappings(pid);
    if (candidates.empty()) return std::nullopt;
    int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The block starts on a page boundary somewhere in a large enough mapping.
    for (const Mapping& m : candidates)
        for (std::uint64_t base = m.start; base + block_size <= m.end; base += page)
            if (looks_like_guest_memory(fd, base)) return RemoteGuestMemory(fd, base);
    // No base matched, so the descriptor is closed here, since no object took ownership of it.
    close(fd);
    return std::nullopt;
}

RemoteGuestMemory::RemoteGuestMemory(RemoteGuestMemory&& other) noexcept : fd_(other.fd_), base_(other.base_) {
    // The moved-from object gets -1 so that its destructor does not close the descriptor now owned
    // here.
    other.fd_ = -1;
}

RemoteGuestMemory& RemoteGuestMemory::operator=(RemoteGuestMemory&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        base_ = other.base_;
        other.fd_ = -1;
    }
    return *this;
}

RemoteGuestMemory::~RemoteGuestMemory() {
    if (fd_ >= 0) close(fd_);
}

std::vector<std::uint8_t> RemoteGuestMemory::bytes(std::uint64_t address, std::size_t count) const {
    std::vector<std::uint8_t> out(count);
    // The guest address is offset by base_. The read fails once the process has ended or the range
    // runs past what the process has mapped.
    if (!read_at(fd_, base_ + address, out.data(), count))
        throw std::system_error(errno, std::generic_category(), "reading guest memory (has the process ended?)");
    return out;
}

void RemoteGuestMemory::set_bytes(std::uint64_t address, const std::vector<std::uint8_t>& data) const {
    if (pwrite(fd_, data.data(), data.size(), static_cast<off_t>(base_ + address)) !=
        static_cast<ssize_t>(data.size()))
        throw std::system_error(errno, std::generic_category(), "writing guest memory");
}

std::int64_t RemoteGuestMemory::word(std::uint64_t address) const { return big_endian(bytes(address, 8).data()); }

void RemoteGuestMemory::set_word(std::uint64_t address, std::int64_t value) const {
    std::vector<std::uint8_t> data(8);
    auto v = static_cast<std::uint64_t>(value);
    // Big-endian: the lowest byte of value goes to data[7], so 1 becomes 00 00 00 00 00 00 00 01.
    for (int i = 7; i >= 0; --i, v >>= 8) data[i] = static_cast<std::uint8_t>(v);
    set_bytes(address, data);
}

std::string RemoteGuestMemory::c_string(std::uint64_t address, std::size_t max) const {
    // One byte beyond max is read, so a string of exactly max characters still finds its NUL
    // within range.
    std::vector<std::uint8_t> raw = bytes(address, max + 1);
    std::string text(raw.begin(), raw.end());
    return text.substr(0, text.find('\0'));
}

}  // namespace system_test
