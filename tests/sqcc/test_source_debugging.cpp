// sqrun's source-level debugging of C programs, as a user drives it with
// -ex commands: each session's whole output in the debugger's shapes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace {

using system_test::shell;
using system_test::ShellOutcome;
using system_test::TempDir;
using system_test::write_file;

// Structs, an array, strings, a loop, a pointer parameter and recursion.
const char shapes_program[] = R"(#include <stdio.h>

struct point { int x, y; };
struct shape { const char *name; struct point corner; int sides[3]; };

struct shape square = {"square", {1, 2}, {4, 4, 4}};
int calls;

int fact(int n) {
    calls++;
    if (n <= 1)
        return 1;
    int below = fact(n - 1);
    return n * below;
}

int area(struct point *p) {
    int a = p->x * p->y;
    return a;
}

int main(void) {
    struct point p = {3, 4};
    char word[8] = "hi";
    int total = 0;
    for (int i = 0; i < 3; ++i)
        total += square.sides[i];
    total += area(&p);
    total += fact(4);
    printf("%s %d %s\n", square.name, total, word);
    return 0;
}
)";

// Fixture for the debugger sessions. Each test gets its own temporary directory, and SetUp has
// built shapes.bin there before any session starts sqrun on it.
class SourceDebugging : public ::testing::Test {
protected:
    // The build is asserted, so a failed sqcc run ends the test here rather than letting every
    // session run against a missing image and fail in a confusing way.
    void SetUp() override {
        write_file(dir_ / "shapes.c", shapes_program);
        // The path is single-quoted because SQCC_PATH is spliced into a shell line.
        ASSERT_EQ(shell(dir_, "'" SQCC_PATH "' shapes.c -o shapes.bin").status, 0);
    }

    // The session's output with addresses (hex of four digits or more) as
    // 0x?, since they move with the C library's code.
    ShellOutcome session(const std::vector<std::string>& commands) {
        // Each command goes in single quotes, so a command with spaces such as "set var p.y = 5"
        // stays one -ex argument. The commands reach sqrun in the vector's order.
        std::string line = "'" SQRUN_PATH "' shapes.bin";
        for (const std::string& c : commands) line += " -ex '" + c + "'";
        // --batch comes after every -ex, so it is the last argument of the line.
        ShellOutcome r = shell(dir_, line + " --batch");
        // Static, so the pattern is compiled once for all sessions. Requiring four or more hex
        // digits leaves short values alone. For example, print/x gives "0x4", which stays as it
        // is, while a code or data address becomes "0x?".
        static const std::regex address("0x[0-9a-f]{4,}");
        // Only standard output is rewritten. The tests compare standard error verbatim.
        r.out = std::regex_replace(r.out, address, "0x?");
        return r;
    }

    // A member, so it is constructed with the fixture and exists before SetUp writes into it.
    TempDir dir_{"sqrun-source"};
};

// This test stops in the loop of main, reads and changes values with print, set var, ptype, whatis
// and x, and then lets the program finish with those changes.
TEST_F(SourceDebugging, BreakAtALineNextPrintAndSetStructsArraysAndStrings) {
    ShellOutcome r = session({"break 26", "run", "next", "next", "info locals", "print p", "print word", "print square",
                              "print/x square.sides", "print &square.sides[1]", "set var p.y = 5",
                              "print p.x * p.y", "print $1", "set var square.sides[2] = 5", "print square.sides",
                              "ptype square", "whatis square.corner", "x/s square.name", "x/2dw &square.sides",
                              "continue"});
    // A worked trace of the final output. set var p.y = 5 makes p.x * p.y = 15. After set var
    // square.sides[2] = 5, the loop's remaining passes add 4 + 5, so total is 4 + 9 = 13. Then
    // area adds 3*5 = 15, giving 28, and fact(4) adds 24, giving 52. "print $1" shows {x = 3, y =
    // 4} as $7, the value recorded before the set. The offsets <square+24> and <square+32> show
    // that the elements of sides lie 8 bytes apart in this target.
    EXPECT_EQ(r.out,
              "Breakpoint 1 at 0x?: file shapes.c, line 26.\n"
              "\n"
              "Breakpoint 1, main () at shapes.c:26\n"
              "26\t    for (int i = 0; i < 3; ++i)\n"
              "27\t        total += square.sides[i];\n"
              "26\t    for (int i = 0; i < 3; ++i)\n"
              "i = 0\n"
              "total = 4\n"
              "word = \"hi\\000\\000\\000\\000\\000\"\n"
              "p = {x = 3, y = 4}\n"
              "$1 = {x = 3, y = 4}\n"
              "$2 = \"hi\\000\\000\\000\\000\\000\"\n"
              "$3 = {name = 0x? \"square\", corner = {x = 1, y = 2}, sides = {4, 4, 4}}\n"
              "$4 = {0x4, 0x4, 0x4}\n"
              "$5 = (int *) 0x? <square+32>\n"
              "$6 = 15\n"
              "$7 = {x = 3, y = 4}\n"
              "$8 = {4, 4, 5}\n"
              "type = struct shape {\n"
              "    char *name;\n"
              "    struct point corner;\n"
              "    int sides[3];\n"
              "}\n"
              "type = struct point\n"
              "0x?:\t\"square\"\n"
              "0x? <square+24>:\t0\t4\n"
              "square 52 hi\n"
              "[program exited with status 0]\n");
    // Every command in the list succeeded, so nothing reached standard error.
    EXPECT_EQ(r.err, "");
}

// A recursive function whose outer calls keep their words on the stack:
// each frame shows its own n, and a local not kept over the call is
// <optimized out> there. finish returns one level at a time.
TEST_F(SourceDebugging, RecursionConditionalBreakUpDownAndFinish) {
    // The condition is false for n = 4 and n = 3, so the first stop is the third call, fact(2),
    // three frames above main.
    ShellOutcome r = session({"break fact if n == 2", "run", "bt", "up", "info locals", "print n", "down", "finish",
                              "finish", "next", "next", "print below", "info breakpoints", "continue"});
    // Worked trace. The first finish returns fact(2) = 2 into the frame of n = 3. The second
    // returns 3*2 = 6 into the frame of n = 4, so below prints as 6 after the two nexts. The
    // program's total is 12 (loop) + 12 (area, unchanged here) + 24 = 48. The breakpoint's hit
    // count is 1 because only the stop where the condition held is counted.
    EXPECT_EQ(r.out,
              "Breakpoint 1 at 0x?: file shapes.c, line 10.\n"
              "\n"
              "Breakpoint 1, fact (n=2) at shapes.c:10\n"
              "10\t    calls++;\n"
              "#0  fact (n=2) at shapes.c:10\n"
              "#1  0x? in fact (n=3) at shapes.c:13\n"
              "#2  0x? in fact (n=4) at shapes.c:13\n"
              "#3  0x? in main () at shapes.c:29\n"
              "#1  0x? in fact (n=3) at shapes.c:13\n"
              "13\t    int below = fact(n - 1);\n"
              "below = <optimized out>\n"
              "$1 = 3\n"
              "#0  fact (n=2) at shapes.c:10\n"
              "10\t    calls++;\n"
              "Run till exit from #0  fact (n=2) at shapes.c:10\n"
              "0x? in fact (n=3) at shapes.c:13\n"
              "13\t    int below = fact(n - 1);\n"
              "Value returned is $2 = 2\n"
              "Run till exit from #0  0x? in fact (n=3) at shapes.c:13\n"
              "0x? in fact (n=4) at shapes.c:13\n"
              "13\t    int below = fact(n - 1);\n"
              "Value returned is $3 = 6\n"
              "14\t    return n * below;\n"
              "15\t}\n"
              "$4 = 6\n"
              "Num  Type        Address     What\n"
              "1    breakpoint  0x?     file shapes.c, line 10  (hit 1 time)\n"
              "\tstop only if n == 2\n"
              "square 48 hi\n"
              "[program exited with status 0]\n");
    // Every command succeeded, so standard error stays empty.
    EXPECT_EQ(r.err, "");
}

// step into a call, tbreak, display, list, a watchpoint on a global,
// until and advance out of a call, continue N past a breakpoint.
TEST_F(SourceDebugging, StepIntoDisplayListWatchUntilAdvanceAndContinueN) {
    ShellOutcome r = session({"tbreak area", "run", "info args", "print *p", "print p->y * 2", "display/x calls",
                              "next", "list area", "watch calls", "continue", "delete", "until 31", "step",
                              "break fact", "advance 31", "info line", "info functions ^f", "continue"});
    EXPECT_EQ(r.out,
              "Temporary breakpoint 1 at 0x?: file shapes.c, line 18.\n"
              "\n"
              "Temporary breakpoint 1, area (p=0x?) at shapes.c:18\n"
              "18\t    int a = p->x * p->y;\n"
              "p = 0x?\n"
              "$1 = {x = 3, y = 4}\n"
              "$2 = 8\n"
              "1: /x calls = 0x0\n"
              "19\t    return a;\n"
              "1: /x calls = 0x0\n"
              "12\t        return 1;\n13\t    int below = fact(n - 1);\n14\t    return n * below;\n15\t}\n16\t\n"
              "17\tint area(struct point *p) {\n18\t    int a = p->x * p->y;\n19\t    return a;\n20\t}\n21\t\n"
              "Hardware watchpoint 2: calls\n"
              "\n"
              "Hardware watchpoint 2: calls\n"
              "\n"
              "Old value = 0\n"
              "New value = 1\n"
              "fact (n=4) at shapes.c:11\n"
              "11\t    if (n <= 1)\n"
              "1: /x calls = 0x1\n"
              "0x? in main () at shapes.c:29\n"
              "29\t    total += fact(4);\n"
              "1: /x calls = 0x4\n"
              "30\t    printf(\"%s %d %s\\n\", square.name, total, word);\n"
              "1: /x calls = 0x4\n"
              "Breakpoint 3 at 0x?: file shapes.c, line 10.\n"
              "square 48 hi\n"
              "main () at shapes.c:31\n"
              "31\t    return 0;\n"
              "1: /x calls = 0x4\n"
              "Line 31 of \"shapes.c\" starts at address 0x? <main+2808> and ends at 0x? <main+2880>.\n"
              "All functions matching regular expression \"^f\":\n"
              "\n"
              "File shapes.c:\n"
              "9:\tint fact(int);\n"
              "[program exited with status 0]\n");
    // Every command in this session succeeds, so nothing is printed to standard error.
    EXPECT_EQ(r.err, "");

    // A second session that checks counted continue and frame selection, and then commands that
    // fail. "continue 2" ignores one more crossing, so it skips fact(3) and stops at fact(2). "up
    // 9" stops at the outermost frame, main (#3), without an error. "frame 7" fails. So do "print
    // *calls" (an int), the unknown symbol, the list past the end and the unknown file. The last
    // continue resumes from fact(2), not from the selected frame, and stops at fact(1). The
    // session then ends with the program still stopped, so no exit line follows.
    r = session({"break fact", "run", "continue 2", "info args", "bt 2", "frame 2", "up 9", "frame 7",
                 "print *calls", "print nosuch", "list 99", "break nosuch.c:3", "continue"});
    // The failing commands add nothing to standard output. Their messages appear on standard error
    // in the order of the commands.
    EXPECT_EQ(r.out,
              "Breakpoint 1 at 0x?: file shapes.c, line 10.\n"
              "\n"
              "Breakpoint 1, fact (n=4) at shapes.c:10\n"
              "10\t    calls++;\n"
              "Will ignore next 1 crossings of breakpoint 1.  Continuing.\n"
              "\n"
              "Breakpoint 1, fact (n=2) at shapes.c:10\n"
              "10\t    calls++;\n"
              "n = 2\n"
              "#0  fact (n=2) at shapes.c:10\n"
              "#1  0x? in fact (n=3) at shapes.c:13\n"
              "(More stack frames follow...)\n"
              "#2  0x? in fact (n=4) at shapes.c:13\n"
              "13\t    int below = fact(n - 1);\n"
              "#3  0x? in main () at shapes.c:29\n"
              "29\t    total += fact(4);\n"
              "\n"
              "Breakpoint 1, fact (n=1) at shapes.c:10\n"
              "10\t    calls++;\n");
    EXPECT_EQ(r.err,
              "No frame at level 7.\n"
              "Attempt to take contents of a non-pointer value.\n"
              "No symbol \"nosuch\" in current context.\n"
              "Line number 94 out of range; \"shapes.c\" has 32 lines.\n"
              "No source file named nosuch.c.\n");
}

// Arguments given to run reach main, as after -- on sqrun's command line.
TEST_F(SourceDebugging, RunPassesArguments) {
    // A separate source in the same directory. sqrun is given the .c file itself, so it compiles
    // and runs it in one step.
    write_file(dir_ / "args.c",
               "#include <stdio.h>\n"
               "int main(int argc, char **argv) {\n"
               "    for (int i = 0; i < argc; ++i)\n"
               "        printf(\"%d [%s]\\n\", i, argv[i]);\n"
               "    return argc;\n"
               "}\n");
    // The double quotes inside the single-quoted -ex keep "two words" as one argument of run.
    // argv[0] is the source's name, args.c, as the expected output shows.
    ShellOutcome r = shell(dir_, "'" SQRUN_PATH "' args.c -ex 'break 3' -ex 'run one \"two words\" 3' "
                                 "-ex 'print argc' -ex 'print argv[2]' -ex 'delete' -ex 'continue' --batch");
    // This test does not use session(), so the same four-or-more-digit address rule is applied
    // here inline.
    EXPECT_EQ(std::regex_replace(r.out, std::regex("0x[0-9a-f]{4,}"), "0x?"),
              "Breakpoint 1 at 0x?: file args.c, line 3.\n"
              "\n"
              "Breakpoint 1, main (argc=4, argv=0x?) at args.c:3\n"
              "3\t    for (int i = 0; i < argc; ++i)\n"
              "$1 = 4\n"
              "$2 = 0x? \"two words\"\n"
              "0 [args.c]\n1 [one]\n2 [two words]\n3 [3]\n"
              "[program exited with status 4]\n");
    // main returns argc, which is 4 (args.c plus three arguments), and that becomes sqrun's own
    // exit status.
    EXPECT_EQ(r.status, 4);
}

}  // namespace
