/*
 * Serves the guest's file requests on the host, kept inside one run directory. open_guest_files
 * opens that directory, and serve_file_request reads a three-word request block from guest memory
 * and dispatches by kind. Guest handles are indexes into a fixed table of 64 host descriptors,
 * with -1 marking a free slot. Each path is opened through openat2 beneath the directory, and
 * remove and rename first open the path's parent the same way. Results follow the host convention:
 * a nonnegative value, or a negative errno value.
 */
#include "tools/sqrun/guest_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/guest_memory.h"
#include "core/host_stores.h"

namespace {

constexpr int max_handles = 64;
constexpr std::size_t max_path_bytes = 4096;  // with its zero byte, as the host's PATH_MAX
// Reads and writes move through a host buffer of at most 65536 bytes at a time.
constexpr std::size_t chunk_bytes = std::size_t{1} << 16;
// A request block is three 8-byte words, read at block, block + 8 and block + 16.
constexpr int block_words = 3;

// -1 until open_guest_files succeeds; while it is, serve_file_request answers anything but a time
// request with -ENOSYS.
int directory_fd = -1;
// Every slot starts free.
std::array<int, max_handles> handles = [] {
    std::array<int, max_handles> none;
    none.fill(-1);
    return none;
}();

// Opens path under the directory dir, every component resolved inside it
// (symbolic links included, whatever their target); a path that would leave
// it gives -EACCES.
int open_beneath(int dir, const std::string& path, std::uint64_t flags, std::uint64_t mode) {
    open_how how{};
    // O_CLOEXEC keeps guest files from being inherited by programs the host process executes.
    how.flags = flags | O_CLOEXEC;
    how.mode = mode;
    // RESOLVE_BENEATH refuses absolute paths, ".." and links that would leave dir;
    // RESOLVE_NO_MAGICLINKS refuses proc-style magic links.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    // Retried when a signal interrupts the call.
    do fd = syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    // The kernel reports an escape from dir as EXDEV, which the guest receives as -EACCES.
    if (fd < 0) return errno == EXDEV ? -EACCES : -errno;
    return static_cast<int>(fd);
}

// The zero-terminated string at address: 0, or -EINVAL when it runs past
// the end of guest memory, or -ENAMETOOLONG.
int guest_string(std::int64_t address, std::string& out) {
    if (address < 0 || address >= guest_memory_size) return -EINVAL;
    for (auto at = static_cast<guest_addr>(address);; ++at) {
        if (at >= guest_memory_size) return -EINVAL;
        std::uint8_t byte = read_guest_byte(at);
        if (byte == 0) return 0;
        // The limit counts the zero byte, so at most 4095 characters are kept.
        if (out.size() + 1 >= max_path_bytes) return -ENAMETOOLONG;
        out += static_cast<char>(byte);
    }
}

bool inside_guest_memory(std::int64_t address, std::int64_t count) {
    // Written as count <= size - address so that address + count cannot overflow; a range ending
    // exactly at the end of memory is allowed.
    return address >= 0 && count >= 0 && address <= guest_memory_size && count <= guest_memory_size - address;
}

// The host descriptor of a guest handle, or -1.
int descriptor(std::int64_t handle) {
    return handle >= 0 && handle < max_handles ? handles[static_cast<std::size_t>(handle)] : -1;
}

std::int64_t open_file(const std::string& path, std::int64_t flags) {
    // At least one of read and write is needed; the guest's flag bits map to host ones, and a
    // created file gets mode 0666 before the host's umask.
    bool reads = flags & console_open_read, writes = flags & console_open_write;
    if (!reads && !writes) return -EINVAL;
    // Takes the lowest free slot, so a closed handle's number is given out again.
    auto slot = std::find(handles.begin(), handles.end(), -1);
    if (slot == handles.end()) return -EMFILE;
    std::uint64_t host_flags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    if (flags & console_open_append) host_flags |= O_APPEND;
    if (flags & console_open_truncate) host_flags |= O_TRUNC;
    if (flags & console_open_create) host_flags |= O_CREAT;
    int fd = open_beneath(directory_fd, path, host_flags, host_flags & O_CREAT ? 0666 : 0);
    if (fd < 0) return fd;
    *slot = fd;
    // The handle is the slot's index.
    return slot - handles.begin();
}

std::int64_t temporary_file() {
    auto slot = std::find(handles.begin(), handles.end(), -1);
    if (slot == handles.end()) return -EMFILE;
    // An anonymous memory file with no name in the run directory.
    int fd = memfd_create("sqrun-tmpfile", MFD_CLOEXEC);
    if (fd < 0) return -errno;
    *slot = fd;
    return slot - handles.begin();
}

std::int64_t close_file(std::int64_t handle) {
    int fd = descriptor(handle);
    if (fd < 0) return -EBADF;
    // The slot is freed even when close fails.
    handles[static_cast<std::size_t>(handle)] = -1;
    return close(fd) == 0 ? 0 : -errno;
}

std::int64_t read_file(std::int64_t handle, std::int64_t buffer, std::int64_t count) {
    int fd = descriptor(handle);
    if (fd < 0) return -EBADF;
    if (!inside_guest_memory(buffer, count)) return -EINVAL;
    // The buffer is the request's size up to one chunk; a count of 0 reads nothing and returns 0.
    std::vector<std::uint8_t> chunk(std::min(chunk_bytes, static_cast<std::size_t>(count)));
    std::int64_t done = 0;
    while (done < count) {
        std::size_t want = std::min(chunk.size(), static_cast<std::size_t>(count - done));
        ssize_t n = read(fd, chunk.data(), want);
        if (n < 0 && errno == EINTR) continue;
        // An error after some bytes arrived returns the count read so far instead of the error.
        if (n < 0) return done > 0 ? done : -errno;
        if (n == 0) break;
        host_store_bytes(static_cast<guest_addr>(buffer + done), chunk.data(), static_cast<std::size_t>(n));
        done += n;
        if (static_cast<std::size_t>(n) < want) break;  // a short read: the end for now
    }
    return done;
}

std::int64_t write_file(std::int64_t handle, std::int64_t buffer, std::int64_t count) {
    int fd = descriptor(handle);
    if (fd < 0) return -EBADF;
    if (!inside_guest_memory(buffer, count)) return -EINVAL;
    std::vector<std::uint8_t> chunk(std::min(chunk_bytes, static_cast<std::size_t>(count)));
    std::int64_t done = 0;
    while (done < count) {
        std::size_t want = std::min(chunk.size(), static_cast<std::size_t>(count - done));
        // Each chunk is copied out of guest memory, and the inner loop repeats partial writes
        // until the whole chunk is written.
        load_guest_bytes(chunk.data(), guest_memory + buffer + done, want);
        std::size_t put = 0;
        while (put < want) {
            ssize_t n = write(fd, chunk.data() + put, want - put);
            if (n < 0 && errno == EINTR) continue;
            // A failure after any bytes were written reports the bytes written so far instead of
            // the error.
            if (n <= 0) return done + static_cast<std::int64_t>(put) > 0 ? done + static_cast<std::int64_t>(put) : -errno;
            put += static_cast<std::size_t>(n);
        }
        done += static_cast<std::int64_t>(want);
    }
    return done;
}

std::int64_t seek_file(std::int64_t handle, std::int64_t offset, std::int64_t whence) {
    int fd = descriptor(handle);
    if (fd < 0) return -EBADF;
    // Guest values 0 to 2 are passed to lseek unchanged, as the static_assert checks that they
    // equal SEEK_SET, SEEK_CUR and SEEK_END.
    if (whence < 0 || whence > 2) return -EINVAL;
    static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2);
    off_t at = lseek(fd, offset, static_cast<int>(whence));
    return at < 0 ? -errno : at;
}

// A path's directory, opened beneath the run directory, and its last
// component, for the calls that work on a name in a directory. The
// descriptor is the run directory's own for a bare name.
struct ParentDirectory {
    int fd = -1;
    std::string name;
    // Set only for a descriptor that open_parent opened, so the destructor never closes the shared
    // run directory.
    bool owned = false;
    ParentDirectory() = default;
    ParentDirectory(const ParentDirectory&) = delete;
    ParentDirectory& operator=(const ParentDirectory&) = delete;
    ~ParentDirectory() {
        if (owned) close(fd);
    }
};

// 0, or a negative errno value: an absolute path and a last component of
// ".." are refused as leaving the directory.
int open_parent(std::string path, ParentDirectory& parent) {
    if (path.empty()) return -ENOENT;
    if (path[0] == '/') return -EACCES;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::size_t slash = path.rfind('/');
    parent.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (parent.name == "..") return -EACCES;
    if (slash == std::string::npos) {
        parent.fd = directory_fd;
        return 0;
    }
    int fd = open_beneath(directory_fd, path.substr(0, slash + 1), O_PATH | O_DIRECTORY, 0);
    if (fd < 0) return fd;
    parent.fd = fd;
    parent.owned = true;
    return 0;
}

std::int64_t remove_file(const std::string& path) {
    ParentDirectory parent;
    if (int error = open_parent(path, parent)) return error;
    if (unlinkat(parent.fd, parent.name.c_str(), 0) == 0) return 0;
    // A directory fails with EISDIR, and is then removed with AT_REMOVEDIR, which works only when
    // it is empty.
    if (errno != EISDIR) return -errno;
    return unlinkat(parent.fd, parent.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : -errno;
}

std::int64_t rename_file(const std::string& from, const std::string& to) {
    ParentDirectory old_parent, new_parent;
    // Both parents stay open until renameat returns, and their destructors close them.
    if (int error = open_parent(from, old_parent)) return error;
    if (int error = open_parent(to, new_parent)) return error;
    return renameat(old_parent.fd, old_parent.name.c_str(), new_parent.fd, new_parent.name.c_str()) == 0 ? 0
                                                                                                            : -errno;
}

}  // namespace

bool open_guest_files(const std::string& directory, std::string& reason) {
    int fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = "cannot use " + directory + " for the program's files: " + std::strerror(errno);
        return false;
    }
    // The old directory and any open handles are closed only once the new directory has opened, so
    // a failure leaves the old state in place.
    close_guest_files();
    directory_fd = fd;
    return true;
}

// A kind is a file request when it lies in the range console_kind_open to console_kind_time.
bool is_file_request(std::int64_t kind) { return kind >= console_kind_open && kind <= console_kind_time; }

std::int64_t serve_file_request(std::int64_t kind, std::int64_t block) {
    // Time is answered before the directory check, so it works even with no run directory.
    if (kind == console_kind_time) return static_cast<std::int64_t>(std::time(nullptr));
    if (directory_fd < 0) return -ENOSYS;
    // The whole block must lie in guest memory before its three words are read, whichever of them
    // the kind uses.
    if (!inside_guest_memory(block, 8 * block_words)) return -EINVAL;
    auto at = static_cast<guest_addr>(block);
    std::int64_t a = read_guest_word(at), b = read_guest_word(at + 8), c = read_guest_word(at + 16);
    std::string path, second;
    switch (kind) {
    case console_kind_open:
        if (int error = guest_string(a, path)) return error;
        return open_file(path, b);
    case console_kind_close: return close_file(a);
    case console_kind_file_read: return read_file(a, b, c);
    case console_kind_file_write: return write_file(a, b, c);
    case console_kind_seek: return seek_file(a, b, c);
    case console_kind_remove:
        if (int error = guest_string(a, path)) return error;
        return remove_file(path);
    case console_kind_rename:
        if (int error = guest_string(a, path)) return error;
        if (int error = guest_string(b, second)) return error;
        return rename_file(path, second);
    case console_kind_temporary: return temporary_file();
    default: return -EINVAL;
    }
}

// Closes every guest handle and the run directory, leaving each slot free, so serve_file_request
// refuses all requests but time.
void close_guest_files() {
    for (int& fd : handles) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (directory_fd >= 0) close(directory_fd);
    directory_fd = -1;
}
