// sqrun started as a user starts it, in a test's temporary directory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace system_test {

struct SqrunResult {
    int status;  // exit status, or -1 when killed
    std::string out;
    std::string err;
};

// Starts the sqrun at sqrun_path with the arguments in dir, standard input
// from stdin_file (or /dev/null when empty), the output streams in files
// and DISPLAY set to display (unset when empty). Returns its pid, or -1.
pid_t start_sqrun_at(const std::string& sqrun_path, const TempDir& dir, std::vector<std::string> args,
                     const std::string& stdin_file = "", const std::string& display = "");

// Waits for the sqrun started in dir; a run that does not end within the
// tests' action deadline is killed (status -1).
SqrunResult finish_sqrun(const TempDir& dir, pid_t pid);

// Starts the sqrun without a display and waits for it.
SqrunResult run_sqrun_at(const std::string& sqrun_path, const TempDir& dir, std::vector<std::string> args,
                         const std::string& stdin_file = "");

}  // namespace system_test
