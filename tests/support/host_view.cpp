/*
 * Prepares the files and directories that are bind-mounted over host paths for a child, and probes
 * once whether private mount namespaces can be made. Each helper only writes under prepare_in and
 * returns the source and target pair; none of them mounts anything.
 */
#include "tests/support/host_view.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace system_test {

BindMount configured_processors(const std::filesystem::path& prepare_in, int count) {
    std::filesystem::path dir = prepare_in / ("cpu-" + std::to_string(count));
    // Uses the kernel's range syntax: a count of 4 gives "0-3\n", and a count of 1 gives just
    // "0\n".
    std::string range = count == 1 ? "0\n" : "0-" + std::to_string(count - 1) + "\n";
    for (const char* name : {"possible", "present", "online"}) write_file(dir / name, range);
    for (int i = 0; i < count; ++i) std::filesystem::create_directories(dir / ("cpu" + std::to_string(i)));
    return {dir, "/sys/devices/system/cpu"};
}

BindMount cpuinfo_text(const std::filesystem::path& prepare_in, std::string_view text) {
    std::filesystem::path file = prepare_in / "cpuinfo";
    write_file(file, text);
    return {file, "/proc/cpuinfo"};
}

BindMount private_tmp(const std::filesystem::path& prepare_in) {
    std::filesystem::path dir = prepare_in / "private-tmp";
    std::filesystem::create_directories(dir);
    return {dir, "/tmp"};
}

bool private_mounts_available() {
    static const bool available = [] {
        // The probe runs in a forked child, so unsharing the namespace and remounting "/" as
        // private never change this test process's own mounts.
        pid_t pid = fork();
        if (pid == 0)
            _exit(unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : 1);
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return available;
}

}  // namespace system_test
