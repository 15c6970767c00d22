/*
 * Prepares the directory for the run's files. It is either a fresh one made by mkdtemp under the
 * temporary directory or the requested path, created when missing. The image is then written into
 * it as disk0.bin. If that write fails, remove_run_directory deletes the directory only when it
 * was made fresh.
 */
#include "tools/sqrun/run_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Writes the image into disk0.bin, only a regular file (or a new one): a
// FIFO there would hold the open until some reader came (O_NONBLOCK keeps
// the open from waiting should one appear after the check), and a device
// would take the image somewhere else.
bool write_disk0(const std::string& path, const std::vector<std::uint8_t>& image, std::string& reason) {
    struct stat status;
    // When stat fails because nothing exists yet, the open below creates the file.
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        reason = path + " is not a regular file";
        return false;
    }
    // There is no O_TRUNC: truncation waits until fstat on this very descriptor shows a regular
    // file, since the path may change after the stat above.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Checks what was actually opened, not what the path named earlier.
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!ok) reason = path + " is not a regular file";
    if (ok && ftruncate(fd, 0) != 0) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        ok = false;
    }
    for (std::size_t done = 0; ok && done < image.size();) {
        ssize_t n = write(fd, image.data() + done, image.size() - done);
        // An interrupted write is simply retried.
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0) {
            reason = "cannot write " + path + ": " + (n < 0 ? std::strerror(errno) : "nothing written");
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // A close error is reported only when nothing failed before it, keeping the first reason.
    if (close(fd) != 0 && ok) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool prepare_run_directory(const std::string& requested, const std::vector<std::uint8_t>& image, RunDirectory& dir,
                           std::string& reason) {
    std::error_code error;
    if (requested.empty()) {
        std::string pattern = (fs::temp_directory_path(error) / "sqrun-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in pattern's own buffer, so pattern then names the new
        // directory.
        if (!mkdtemp(pattern.data())) {
            reason = "cannot make a run directory under " + fs::temp_directory_path(error).string();
            return false;
        }
        // Marked fresh so it is removed on failure and, unless kept, after the run.
        dir = {pattern, true};
    } else {
        // create_directory reports no error when the path already exists; is_directory then
        // rejects an existing non-directory.
        fs::create_directory(requested, error);
        if (error || !fs::is_directory(requested)) {
            reason = "cannot use " + requested + " as the run directory";
            return false;
        }
        // Absolute: start-up changes to the executable's directory.
        dir = {fs::absolute(requested, error).string(), false};
    }
    std::string disk0 = dir.path + "/disk0.bin";
    if (!write_disk0(disk0, image, reason)) {
        // Does nothing for a requested directory.
        remove_run_directory(dir);
        return false;
    }
    return true;
}

void remove_run_directory(const RunDirectory& dir) {
    std::error_code error;
    // Removal errors are ignored.
    if (dir.fresh) fs::remove_all(dir.path, error);
}
