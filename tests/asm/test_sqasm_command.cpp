// The sqasm command as a user runs it: image, listing and symbol files,
// messages on standard error with a non-zero status, --help.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"
#include "tools/sqasm/assembler.h"

namespace {

using system_test::read_file;
using system_test::TempDir;
using system_test::write_file;

using Outcome = system_test::ShellOutcome;
using system_test::shell;

// sqasm with the arguments (a shell word list), run in dir.
Outcome sqasm(const TempDir& dir, const std::string& args) { return shell(dir, "'" SQASM_PATH "' " + args); }

TEST(SqasmCommand, WritesImageListingAndSymbols) {
    TempDir dir;
    write_file(dir / "prog.sq", ".include \"std.sq\"\nstart: clear x\nx: .word 'A'\n");
    Outcome r = sqasm(dir, "prog.sq -l prog.lst -s prog.sym");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "prog.bin"), std::string("\0\0\0\0\0\0\0\x18\0\0\0\0\0\0\0\x18\0\0\0\0\0\0\0\x18"
                                                       "\0\0\0\0\0\0\0A", 32));
    EXPECT_NE(read_file(dir / "prog.lst").find("+    subleq x, x"), std::string::npos);
    EXPECT_EQ(read_file(dir / "prog.sym"), "0000000000000000 start\n0000000000000018 x\n");

    r = sqasm(dir, "-o other.img prog.sq");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "other.img"), read_file(dir / "prog.bin"));

    write_file(dir / "inc/values.sq", ".word 'B'\n");
    write_file(dir / "src/uses.sq", ".include \"values.sq\"\n");
    r = sqasm(dir, "-I inc src/uses.sq");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "src/uses.bin"), std::string("\0\0\0\0\0\0\0B", 8));
}

TEST(SqasmCommand, MistakesGoToStandardErrorAndWriteNothing) {
    TempDir dir;
    write_file(dir / "bad.sq", "subleq a, b\n.word 1 / 0\n");
    Outcome r = sqasm(dir, "bad.sq");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bad.sq:1: unknown label 'a'\nbad.sq:1: unknown label 'b'\nbad.sq:2: division by zero\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin"));

    r = sqasm(dir, "missing.sq");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "missing.sq: cannot read: No such file or directory\n");

    write_file(dir / "ok.sq", "subleq 0, 0\n");
    r = sqasm(dir, "ok.sq -o no/such/dir/ok.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sqasm: cannot write 'no/such/dir/ok.bin': No such file or directory\n");

    EXPECT_EQ(sqasm(dir, "").status, 2);
    EXPECT_EQ(sqasm(dir, "--frob ok.sq").status, 2);
    EXPECT_EQ(sqasm(dir, "ok.sq -o").status, 2);
}

TEST(SqasmCommand, WarningsKeepStatusZeroAndTheImage) {
    TempDir dir;
    write_file(dir / "data_first.sq", "x: .word 7\n");
    Outcome r = sqasm(dir, "data_first.sq");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "data_first.sq:1: warning: execution starts at address 0, which holds data, not an instruction\n");
    EXPECT_EQ(read_file(dir / "data_first.bin"), std::string("\0\0\0\0\0\0\0\x07", 8));
}

TEST(SqasmCommand, AForgottenStdDataSaysWhatIsMissing) {
    TempDir dir;
    std::string uses;
    for (int i = 0; i < 100; ++i) uses += "    move a, b\n";
    write_file(dir / "first.sq", ".include \"std.sq\"\nstart:\n" + uses + "    halt\na: .word 1\nb: .word 2\n");
    Outcome r = sqasm(dir, "first.sq");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("first.sq:3: unknown label 'std_t0' (in macro 'move', ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("'std_t0' is defined by macro 'std_data', which is never called; 399 more uses not listed\n"),
              std::string::npos)
        << r.err;
}

TEST(SqasmCommand, HelpExplainsUsageAndNamesTheRegisters) {
    TempDir dir;
    Outcome r = sqasm(dir, "--help");
    EXPECT_EQ(r.status, 0);
    for (const char* expected : {"usage: sqasm", "subleq a, b[, c]", ".macro", "key_register_word", "core_state_word(n)",
                                 "packet_header_field(packet, field)", "std.sq", ">> is arithmetic",
                                 "warning", "--macros"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
}

// Every macro of the library appears with its parameters, and a few with
// the description they share.
TEST(SqasmCommand, MacrosListsEveryMacroOfTheLibrary) {
    TempDir dir;
    Outcome r = sqasm(dir, "--macros");
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream library(read_file(std::filesystem::path(standard_library_dir()) / "std.sq"));
    int macros = 0;
    for (std::string line; std::getline(library, line);)
        if (line.rfind(".macro ", 0) == 0) {
            ++macros;
            EXPECT_NE(r.out.find("\n  " + line.substr(7) + "\n"), std::string::npos) << line;
        }
    EXPECT_GT(macros, 50);
    for (const char* described : {"  clear x\n      x = 0\n", "  ret\n      Pushes the return address",
                                  "  jge a, b, target\n      Jump if a < b", "  std_data stack_top\n      The library's words",
                                  "  div_call a, b, q, r\n      As div a, b, q, r, through std_routines"})
        EXPECT_NE(r.out.find(described), std::string::npos) << described;
}

}  // namespace

namespace {

// An image made by sqasm boots on the built engine64: the program checks a
// few library results and powers off only when all are right (otherwise it
// spins and the run times out).
TEST(SqasmCommand, AssembledImageBootsAndPowersOff) {
    TempDir dir;
    write_file(dir / "boot.sq",
               ".include \"std.sq\"\n"
               "    mul a, b, p\n"
               "    jne p, want_p, wrong\n"
               "    div a, c, q, r\n"
               "    jne q, want_q, wrong\n"
               "    jne r, want_r, wrong\n"
               "    call check_stack\n"
               "    power_off\n"
               "check_stack:\n"
               "    ret\n"
               "wrong:\n"
               "    halt\n"
               "    std_data 0x200000\n"
               "a: .word -1000000007\nb: .word 3\nc: .word 10\n"
               "p: .word 0\nq: .word 0\nr: .word 0\n"
               "want_p: .word -3000000021\nwant_q: .word -100000000\nwant_r: .word -7\n");
    std::filesystem::create_directories(dir / "tree/bin/linux");
    std::filesystem::copy_file(ENGINE64_PATH, dir / "tree/bin/linux/engine64");
    Outcome made = sqasm(dir, "boot.sq -o tree/disk0.bin");
    ASSERT_EQ(made.status, 0) << made.err;
    Outcome booted = shell(dir, "cd tree && env -u DISPLAY timeout 120 bin/linux/engine64 </dev/null");
    EXPECT_EQ(booted.status, 0);
}

// A library named after --macros: the text console's macros, described.
TEST(SqasmCommand, MacrosOfANamedLibrary) {
    TempDir dir;
    Outcome r = sqasm(dir, "--macros text.sq");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* described : {"  text_decimal w\n      Prints the signed number in word w in decimal",
                                  "  text_data glyphs\n      The library's routines and words", "Text library:"})
        EXPECT_NE(r.out.find(described), std::string::npos) << described << "\n" << r.out;
    EXPECT_NE(sqasm(dir, "--macros nosuch.sq").status, 0);
}

}  // namespace
