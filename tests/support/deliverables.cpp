/*
 * Lists the built deliverables and decides how each is launched on this host: a 32-bit one needs
 * qemu-i386 only when a spawned 32-bit probe fails to run natively, a check made once and cached
 * for the whole process. qemu-i386 is found by walking PATH, and deliverable names are turned into
 * GoogleTest parameter names.
 */
#include "tests/support/deliverables.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace system_test {

namespace {

// True when the probe runs and exits with status 0 without help.
bool probe_runs_natively() {
#ifdef SANITIZED_TREE
    return true;  // no 32-bit programs in this tree
#else
    char* argv[] = {const_cast<char*>(I386_PROBE_PATH), nullptr};
    pid_t pid;
    // A spawn error, a nonzero exit or a death by signal all count as the probe not running
    // without qemu.
    if (posix_spawn(&pid, I386_PROBE_PATH, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace

const std::vector<Deliverable>& all_deliverables() {
    // engine64 comes first, and engine64_deliverable relies on that order.
    static const std::vector<Deliverable> list = {
        {"engine64", ENGINE64_PATH, false},
#ifndef SANITIZED_TREE
        {"engine", ENGINE_PATH, true},
        {"engine-slowrefresh", ENGINE_SLOWREFRESH_PATH, true},
#endif
    };
    return list;
}

const Deliverable& engine64_deliverable() { return all_deliverables().front(); }

bool needs_qemu(const Deliverable& deliverable) {
    // Probed on the first call only; later calls reuse the answer.
    static const bool native_i386 = probe_runs_natively();
    return deliverable.i386 && !native_i386;
}

std::filesystem::path qemu_i386_path() {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to /usr/bin:/bin; an empty segment yields the relative path
    // qemu-i386.
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        std::size_t colon = dirs.find(':');
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / "qemu-i386";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    throw std::runtime_error("qemu-i386 not found in PATH (Debian package qemu-user)");
}

std::string test_name(const Deliverable& deliverable) {
    std::string name = deliverable.name;
    // Hyphens become underscores (engine-slowrefresh gives engine_slowrefresh), since GoogleTest
    // parameter names allow only letters, digits and underscores.
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

void PrintTo(const Deliverable& deliverable, std::ostream* out) { *out << deliverable.name; }

}  // namespace system_test
