// sqrun started as a user starts it, in a test's temporary directory.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace system_test {

struct SqrunResult {
    int status;  // exit status, or -1 when killed
    std::string out;
    std::string err;
};

// Runs the sqrun at sqrun_path with the arguments in dir, standard input
// from stdin_file (or /dev/null when empty) and the output streams in files;
// a run that does not end within the tests' action deadline is killed
// (status -1).
SqrunResult run_sqrun_at(const std::string& sqrun_path, const TempDir& dir, std::vector<std::string> args,
                         const std::string& stdin_file = "");

}  // namespace system_test
