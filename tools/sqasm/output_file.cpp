/*
 * Writes output files so that a failure leaves the old file as it was, and detects outputs that
 * clash with inputs or with each other. `write_output_file` follows the path through `realpath`
 * and writes anything that is not a regular file in place. Otherwise it writes a hidden temporary
 * beside the target, gives it the old file's mode or the umask's default, and renames it over the
 * target. File identity goes by device and inode, with `weakly_canonical` names as a second test
 * for outputs not yet created.
 */
#include "tools/sqasm/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Loops because `write` may store fewer bytes than asked. EINTR is retried, and a zero return
// counts as failure so the loop cannot spin.
bool write_all(int fd, std::string_view bytes, std::string& reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a name stands for: a symbolic link's target when it has one.
std::string target_of(const std::string& path) {
    // When `realpath` fails, for example for a file not yet created, the name is used as given.
    char* resolved = realpath(path.c_str(), nullptr);
    std::string target = resolved ? resolved : path;
    std::free(resolved);
    return target;
}

bool write_directly(const std::string& path, std::string_view bytes, std::string& reason) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, bytes, reason);
    // A close error is reported only when the write succeeded, so the first failure's reason is
    // kept.
    if (close(fd) != 0 && ok) {
        reason = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// The mode a new file gets (what the umask lets of 0666), or the old
// file's own.
mode_t mode_for(const struct stat* old) {
    if (old) return old->st_mode & 07777;
    // The umask can only be read by setting it, so it is set to 0 and put straight back. For
    // example, a mask of 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool write_output_file(const std::string& path, std::string_view bytes, std::string& reason) {
    std::string target = target_of(path);
    struct stat status;
    bool exists = stat(target.c_str(), &status) == 0;
    // A device or pipe cannot be replaced by `rename`, so it gets the bytes in place.
    if (exists && !S_ISREG(status.st_mode)) return write_directly(target, bytes, reason);

    std::filesystem::path place(target);
    // The temporary sits beside the target so the rename stays within one file system. A bare name
    // `"a.bin"` gives `"./.a.bin.XXXXXX"`.
    std::string temporary =
        (place.parent_path().empty() ? std::filesystem::path(".") : place.parent_path()) / ("." + place.filename().string() + ".XXXXXX");
    // `mkostemp` replaces the Xs inside `temporary`'s own buffer, so the string then names the
    // created file.
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, bytes, reason);
    // `mkostemp` creates the file with mode 0600, so the target's intended mode is set before the
    // rename.
    if (ok && fchmod(fd, mode_for(exists ? &status : nullptr)) != 0) {
        reason = std::strerror(errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        reason = std::strerror(errno);
        ok = false;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        reason = std::strerror(errno);
        ok = false;
    }
    // Removes the temporary on any failure. After a successful rename it no longer exists under
    // that name.
    if (!ok) unlink(temporary.c_str());
    return ok;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string output_clash(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        for (const std::string& input : inputs)
            if (same_file(outputs[k], input)) return "output '" + outputs[k] + "' is the input '" + input + "'";
        // Two outputs in one file would leave only the second; a device
        // such as /dev/null may take both.
        struct stat status;
        // A name that does not exist yet counts as regular, since it will be created as a file.
        bool regular_or_new = stat(outputs[k].c_str(), &status) != 0 || S_ISREG(status.st_mode);
        std::error_code error;
        // Only earlier outputs are compared, so the message names the second of a pair. Canonical
        // names also match outputs not yet created, such as `"out.bin"` and `"./out.bin"`.
        for (std::size_t j = 0; j < k && regular_or_new; ++j)
            if (same_file(outputs[j], outputs[k]) ||
                std::filesystem::weakly_canonical(outputs[j], error) == std::filesystem::weakly_canonical(outputs[k], error))
                return "output '" + outputs[k] + "' is named twice";
    }
    return "";
}
