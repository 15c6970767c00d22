// sqos booted as a user boots it: build/sqos.bin on a machine whose disk 1
// is a copy of build/sqos-disk1.bin, in a test's temporary directory. Under
// sqrun the shell reads its commands from standard input, so a session is a
// script; the disk is read back with the sqfs tool after power-off.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace sqos_test {

using system_test::ShellOutcome;
using system_test::TempDir;

// A quoted word for the shell.
inline std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Machine {
public:
    Machine() : dir_("sqos-test") {
        system_test::shell(dir_, "cp " + quoted(SQOS_DISK_PATH) + " disk1.bin && cp " + quoted(SQOS_IMAGE_PATH) +
                                     " disk0.bin");
    }

    const TempDir& dir() const { return dir_; }
    std::string disk() const { return (dir_ / "disk1.bin").string(); }

    // Compiles the test program (tests/sqos/programs/NAME.c) with sqcc --os
    // and puts it on the disk as PATH.
    void install(const std::string& name, const std::string& path) const {
        ShellOutcome built = system_test::shell(dir_, quoted(SQCC_PATH) + " --os " +
                                                          quoted(std::string(SQOS_TEST_PROGRAMS_DIR) + "/" + name + ".c") +
                                                          " -o " + quoted(name + ".prg"));
        if (built.status != 0) throw std::runtime_error("sqcc: " + built.out + built.err);
        sqfs({"put", disk(), name + ".prg", path});
    }

    // Runs sqos under sqrun with the script as its input: sqrun's status and
    // what the console showed. cores counts core 0, the kernel's.
    ShellOutcome run(const std::string& script, int cores = 3, const std::string& engine = "engine64") const {
        system_test::write_file(dir_ / "script.txt", script);
        return system_test::shell(dir_, "timeout 240 " + quoted(SQRUN_PATH) + " disk0.bin --dir . --engine=" + engine +
                                            " --cores " + std::to_string(cores) + " < script.txt");
    }

    // The sqfs tool on the disk image: its status and output.
    ShellOutcome sqfs(const std::vector<std::string>& args) const {
        std::string command = quoted(SQFS_PATH);
        for (const std::string& a : args) {
            command += ' ';
            command += quoted(a);
        }
        return system_test::shell(dir_, command);
    }

    // A file's bytes, read from the disk after power-off.
    std::string file(const std::string& path) const { return sqfs({"get", disk(), path, "-"}).out; }

private:
    TempDir dir_;
};

}  // namespace sqos_test
