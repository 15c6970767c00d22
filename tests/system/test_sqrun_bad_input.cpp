// sqrun given hostile surroundings: a FIFO for the run directory's disk, an
// output that cannot be written, a symbol file it cannot use. Each is told
// in one line; nothing hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/shell_command.h"
#include "tests/support/sqrun_process.h"
#include "tests/support/temp_dir.h"

namespace system_test {
namespace {

SqrunResult run_sqrun(const TempDir& dir, std::vector<std::string> args) {
    return run_sqrun_at(SQRUN_PATH, dir, std::move(args));
}

// Prints "hi" and exits with the status given.
std::string printing_program(int status) {
    return ".include \"std.sq\"\nstart:\n print_string text\n exit =" + std::to_string(status) +
           "\n std_data 0x100000\ntext: .asciz \"hi\\n\"\n";
}

TEST(SqrunBadInput, AFifoAsTheRunDirectorysDiskIsRefused) {
    TempDir dir("sqrun-test");
    write_file(dir / "prog.sq", printing_program(0));
    std::filesystem::create_directory(dir / "run");
    ASSERT_EQ(mkfifo((dir / "run/disk0.bin").c_str(), 0600), 0);
    SqrunResult r = run_sqrun(dir, {"--dir", "run", "prog.sq"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sqrun: " + (dir / "run/disk0.bin").string() + " is not a regular file\n");
}

// The guest's output lost: said once, and the status is 1 unless the
// guest's own was not 0.
TEST(SqrunBadInput, AFailedWriteOfTheOutputIsToldAndFailsTheRun) {
    TempDir dir("sqrun-test");
    for (int status : {0, 3}) {
        write_file(dir / "prog.sq", printing_program(status));
        ShellOutcome r = shell(dir, "('" SQRUN_PATH "' prog.sq >/dev/full)");
        EXPECT_EQ(r.status, status == 0 ? 1 : status);
        EXPECT_EQ(r.err, "sqrun: cannot write standard output: No space left on device\n");
        // The trace's file too.
        r = shell(dir, "'" SQRUN_PATH "' prog.sq --trace 5 --trace-file /dev/full");
        EXPECT_EQ(r.status, status == 0 ? 1 : status);
        EXPECT_EQ(r.err, "sqrun: cannot write /dev/full: No space left on device\n");
    }
}

// A program file for sqos is refused, not run from its header.
TEST(SqrunBadInput, AProgramForSqosIsNoBootImage) {
    TempDir dir("sqrun-test");
    // The magic word, then a header and image of zeros.
    write_file(dir / "prog.bin", std::string("SQPRG\0\0\0", 8) + std::string(64, '\0'));
    SqrunResult r = run_sqrun(dir, {"prog.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sqrun: prog.bin is a program for sqos (sqcc --os), not a boot image\n");
}

// A symbol file beside the image that cannot be read or is not one the
// tools write: said once; the program runs without symbols.
TEST(SqrunBadInput, AnUnusableSymbolFileIsToldAndLeftOut) {
    TempDir dir("sqrun-test");
    write_file(dir / "prog.sq", printing_program(0));
    ShellOutcome made = shell(dir, "'" SQASM_PATH "' prog.sq -o prog.bin");
    ASSERT_EQ(made.status, 0) << made.err;
    struct Case {
        const char* what;
        std::string contents;  // empty: a directory
        std::string err;
    };
    const Case cases[] = {
        {"a directory", "", "sqrun: prog.sym: not a regular file; running without symbols\n"},
        {"binary bytes", std::string("\x7F" "ELF\0\1\2", 7),
         "sqrun: prog.sym: line 1 is not a symbol, frame or debug record; running without symbols\n"},
        {"a bad line after good ones", "0000000000000000 start\nstart = 0\n",
         "sqrun: prog.sym: line 2 is not a symbol, frame or debug record; running without symbols\n"},
        {"a malformed frame", "0000000000000000 start\nframe 10 zz\n",
         "sqrun: prog.sym: a frame record is malformed; running without symbols\n"},
        {"symbols and nothing else", "0000000000000000 start\n", ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "prog.sym");
        if (c.contents.empty())
            std::filesystem::create_directory(dir / "prog.sym");
        else
            write_file(dir / "prog.sym", c.contents);
        SqrunResult r = run_sqrun(dir, {"prog.bin"});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, "hi\n") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

}  // namespace
}  // namespace system_test
