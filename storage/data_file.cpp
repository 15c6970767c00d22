#include "storage/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/build_config.h"

namespace {

// The same mode as a file made by the C library's fopen: what the umask lets.
constexpr mode_t new_file_mode = 0666;

// 64-bit offset calls throughout, so that the size limit is this build's own
// constant rather than whatever the platform (or an emulator) enforces. The
// open never waits: O_NONBLOCK keeps a FIFO from holding it until the other
// end is opened (and is cleared again for the reads and writes).
int open_limited(const char* path, int flags, bool regular_only) {
    int file = open64(path, flags | O_NONBLOCK | O_CLOEXEC, new_file_mode);
    if (file < 0) return -1;
    struct stat64 status;
    int error = 0;
    if (fstat64(file, &status) != 0)
        error = errno;
    else if (regular_only && !S_ISREG(status.st_mode))
        error = EINVAL;
    else if (status.st_size >= file_size_limit)
        error = EFBIG;
    else if (fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        close(file);
        errno = error;
        return -1;
    }
    return file;
}

}  // namespace

int open_data_file_rw(const char* path) { return open_limited(path, O_RDWR, true); }

int open_data_file_read(const char* path) { return open_limited(path, O_RDONLY, true); }

int open_data_file_truncated(const char* path) { return open_limited(path, O_WRONLY | O_CREAT | O_TRUNC, false); }

int create_zero_file(const char* path, std::int64_t size) {
    int file = open64(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
    if (file < 0) return -1;
    if (ftruncate64(file, size) != 0) {
        close(file);
        unlink(path);
        return -1;
    }
    return file;
}

bool data_file_exists(const char* path) {
    struct stat64 status;
    return lstat64(path, &status) == 0;
}

std::int64_t measure_data_file(int file) {
    off64_t end = lseek64(file, 0, SEEK_END);
    if (end < 0 || lseek64(file, 0, SEEK_SET) != 0) return -1;
    return end;
}

int read_data_byte(int file, std::int64_t position) {
    std::uint8_t byte;
    return pread64(file, &byte, 1, position) == 1 ? byte : -1;
}

bool write_data_bytes(int file, const std::uint8_t* bytes, int count, std::int64_t position) {
    while (count > 0) {
        ssize_t written = pwrite64(file, bytes, static_cast<std::size_t>(count), position);
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<int>(written);
        position += written;
    }
    return true;
}

int read_next_byte(int file) {
    std::uint8_t byte;
    return read(file, &byte, 1) == 1 ? byte : -1;
}

bool rewind_data_file(int file) { return lseek64(file, 0, SEEK_SET) == 0; }

void close_data_file(int file) { close(file); }
