// What the started program sees of the host, changed for one process only:
// bind mounts applied in a private mount namespace of the child just before
// it executes the program (root, or CAP_SYS_ADMIN, is needed). Nothing
// outside the child changes, and qemu-i386 sees the same view.
#pragma once

#include <filesystem>
#include <string_view>

namespace system_test {

struct BindMount {
    std::filesystem::path source;  // a file or directory we prepared
    std::filesystem::path target;  // the host path it covers
};

// A directory that makes the system library report `count` configured
// processors, mounted over /sys/devices/system/cpu. glibc 2.36 (Debian 12)
// reads the "possible" file for that; the cpuN directories and the "present"
// and "online" files keep every other way of counting in agreement.
BindMount configured_processors(const std::filesystem::path& prepare_in, int count);

// A file with the given text mounted over /proc/cpuinfo.
BindMount cpuinfo_text(const std::filesystem::path& prepare_in, std::string_view text);

// An empty directory mounted over /tmp, to see what the program leaves
// there. The program and the data tree must then lie outside /tmp.
BindMount private_tmp(const std::filesystem::path& prepare_in);

// Whether this process may make private mount namespaces at all.
bool private_mounts_available();

}  // namespace system_test
