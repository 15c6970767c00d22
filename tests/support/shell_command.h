// A shell command run in a test's temporary directory, as a user types it.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace system_test {

struct ShellOutcome {
    int status;
    std::string out, err;
};

// Runs the command in dir; its exit status, standard output and error.
inline ShellOutcome shell(const TempDir& dir, const std::string& command) {
    std::string d = dir.path().string();
    std::string line = "cd '" + d + "' && " + command + " >'" + d + "/out.txt' 2>'" + d + "/err.txt'";
    int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

}  // namespace system_test
