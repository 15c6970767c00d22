// The sqasm command as a user runs it: image, listing and symbol files,
// messages on standard error with a non-zero status, --help.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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

// Constants defined in terms of each other would settle at 0 like any
// fixed point of the passes: each cycle is an error naming its constants.
// Forward references without a cycle still assemble.
TEST(SqasmCommand, ConstantCyclesAreErrors) {
    TempDir dir;
    struct Case {
        const char* source;
        const char* err;
    };
    const Case cases[] = {
        {".equ a, b\n.equ b, a\nsubleq a, b\n", "cycle.sq:1: constant 'a' is defined in terms of itself: a -> b -> a\n"},
        {"subleq 0, 0\n.equ c, c\n", "cycle.sq:2: constant 'c' is defined in terms of itself: c -> c\n"},
        {"subleq 0, 0\n.equ x, y + 1\n.equ y, z * 2\n.equ z, x - 3\n",
         "cycle.sq:2: constant 'x' is defined in terms of itself: x -> y -> z -> x\n"},
    };
    for (const Case& c : cases) {
        write_file(dir / "cycle.sq", c.source);
        Outcome r = sqasm(dir, "cycle.sq");
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir / "cycle.bin"));
    }
    write_file(dir / "forward.sq", ".word x\n.equ x, y + 1\n.equ y, 2 * z\n.equ z, 3\n");
    Outcome r = sqasm(dir, "forward.sq");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "forward.bin"), std::string("\0\0\0\0\0\0\0\x07", 8));
}

// A source that lays out nothing would make an image that boots nothing.
TEST(SqasmCommand, AnEmptyProgramIsAnError) {
    TempDir dir;
    for (const char* source : {"", "; only a comment\n", ".equ x, 5\n.macro m\n.endm\n"}) {
        write_file(dir / "empty.sq", source);
        Outcome r = sqasm(dir, "empty.sq");
        EXPECT_EQ(r.status, 1) << source;
        EXPECT_EQ(r.err, "empty.sq: no instructions or data\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "empty.bin"));
    }
}

// No output may be one of the inputs (by device and inode, whatever the
// name), nor two outputs one file; nothing is written then.
TEST(SqasmCommand, RefusesAnOutputThatIsTheInput) {
    TempDir dir;
    const std::string source = "subleq 0, 0\n";
    write_file(dir / "w.sq", source);
    write_file(dir / "w.bin", source);
    std::filesystem::create_hard_link(dir / "w.sq", dir / "link.sq");
    struct Case {
        const char* args;
        const char* err;
    };
    const Case cases[] = {
        {"w.sq -o w.sq", "sqasm: output 'w.sq' is the input 'w.sq'\n"},
        {"w.sq -o ./w.sq", "sqasm: output './w.sq' is the input 'w.sq'\n"},
        {"w.sq -o link.sq", "sqasm: output 'link.sq' is the input 'w.sq'\n"},
        {"w.sq -o out.bin -l w.sq", "sqasm: output 'w.sq' is the input 'w.sq'\n"},
        {"w.sq -o out.bin -s link.sq", "sqasm: output 'link.sq' is the input 'w.sq'\n"},
        {"w.bin", "sqasm: output 'w.bin' is the input 'w.bin'\n"},  // the default output
        {"w.sq -o out.bin -l out.bin", "sqasm: output 'out.bin' is named twice\n"},
    };
    for (const Case& c : cases) {
        Outcome r = sqasm(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir / "w.sq"), source);
        EXPECT_EQ(read_file(dir / "w.bin"), source);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    }
    EXPECT_EQ(sqasm(dir, "w.sq -o /dev/null -l /dev/null -s /dev/null").status, 0);
}

// A write that fails says why and leaves no part of the file: a regular
// file is replaced only when its new bytes are all written; a device is
// written directly and its failure reported.
TEST(SqasmCommand, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    write_file(dir / "w.sq", "start:\n.rept 1000\nsubleq 0, 0\n.endr\n");
    for (const char* args : {"w.sq -o /dev/full", "w.sq -l /dev/full", "w.sq -s /dev/full"}) {
        Outcome r = sqasm(dir, args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "sqasm: cannot write '/dev/full': No space left on device\n");
    }
    // A file size limit fails the write of the 24000-byte image midway
    // (SIGXFSZ ignored, as an error rather than the end of sqasm).
    write_file(dir / "w.bin", "old");
    Outcome limited = shell(dir, "(trap '' XFSZ; ulimit -f 16; '" SQASM_PATH "' w.sq -l w.lst)");
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "sqasm: cannot write 'w.bin': File too large\n");
    EXPECT_EQ(read_file(dir / "w.bin"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "w.lst"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".w.bin"), std::string::npos) << entry.path();

    // A symbolic link's target is replaced, the link kept.
    std::filesystem::create_symlink("w.bin", dir / "alias.bin");
    EXPECT_EQ(sqasm(dir, "w.sq -o alias.bin").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "alias.bin"));
    EXPECT_EQ(read_file(dir / "w.bin").size(), 24000u);

    // Without write permission on the directory no temporary file can be
    // made (root writes anyway: that half is left to other users).
    std::filesystem::create_directory(dir / "ro");
    write_file(dir / "ro/w.bin", "old");
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (access((dir / "ro").c_str(), W_OK) != 0) {
        Outcome r = sqasm(dir, "w.sq -o ro/w.bin");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "sqasm: cannot write 'ro/w.bin': Permission denied\n");
        EXPECT_EQ(read_file(dir / "ro/w.bin"), "old");
    }
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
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
