// sqcc against the host's gcc: each program in tests/sqcc/programs is built
// by both, run natively and under sqrun, and must print the same and end
// with the same status. Bad programs give their exact error line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_map.h"
#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

// The process environment that posix_spawn passes on, so sqcc runs with the test's own variables.
extern char** environ;

namespace {

using system_test::read_file;
using system_test::TempDir;
using system_test::write_file;

using Outcome = system_test::ShellOutcome;
using system_test::shell;

// Each name is a .c file in SQCC_PROGRAMS_DIR. Each name becomes one PrintsAndExitsAlike case
// through INSTANTIATE_TEST_SUITE_P.
const char* const programs[] = {"operators", "pointers", "structs", "recursion", "control", "globals", "library", "types", "indirect", "edges", "comparisons", "live_across_calls", "constant_factors", "routines",
                                "preprocessor", "argument_order", "formats_and_numbers",
                                "own_library_names", "more_library", "scanning", "initializers", "goto_and_labels",
                                "own_prototypes", "old_style_and_chained", "floating_point", "exact_width", "math_library", "struct_values", "compound_literals", "c11_and_gnu", "bit_fields", "setjmp_longjmp", "calls_inside_expressions", "wide_literals", "variable_length_arrays", "floating_structs", "tagged_values", "files", "float_printing",
                                "real_basic", "real_queens", "real_hashes", "real_variant", "real_oldstyle", "real_ledger", "real_physics", "real_raytrace",
                                "library_more", "time_and_locale", "wide_strings", "signals"};

// The sources (quoted paths) built by gcc and by sqcc print the same and
// end alike; the symbol file of sqcc's build is returned.
std::string expect_same_as_gcc(const TempDir& dir, const std::string& sources) {
    // -w silences gcc's warnings and -lm links the math library. SQ_DEFINED is given the same
    // value here and to sqcc, so programs that test it take the same path under both. Failures are
    // EXPECTs, not ASSERTs, so the later comparisons still run and report.
    Outcome built = shell(dir, "gcc -w -DSQ_DEFINED=5 -o native " + sources + " -lm");
    EXPECT_EQ(built.status, 0) << built.err;
    Outcome native = shell(dir, "./native");

    // sqcc writes prog.bin and, beside it, prog.sym, which the next line reads.
    Outcome compiled = shell(dir, "'" SQCC_PATH "' -DSQ_DEFINED=5 -o prog.bin " + sources);
    EXPECT_EQ(compiled.status, 0) << compiled.err;
    std::string symbols = read_file(dir / "prog.sym");
    // A symbol line ends with the name, so " main\n" finds main's entry. Without it, the symbol
    // file was not written or is empty.
    EXPECT_NE(symbols.find(" main\n"), std::string::npos);
    // The timeout bounds a guest that loops, so a bad build fails rather than hanging the suite.
    Outcome guest = shell(dir, "'" SQRUN_PATH "' --timeout 60 prog.bin");
    // Only standard output is compared. The guest's standard error is shown only when the statuses
    // differ.
    EXPECT_EQ(guest.out, native.out);
    EXPECT_EQ(guest.status, native.status) << guest.err;
    return symbols;
}

class SameAsGcc : public testing::TestWithParam<const char*> {};

TEST_P(SameAsGcc, PrintsAndExitsAlike) {
    TempDir dir("sqcc-test");
    // The path is quoted because it is spliced into a shell line.
    expect_same_as_gcc(dir, std::string("'") + SQCC_PROGRAMS_DIR + "/" + GetParam() + ".c'");
}

// One test case per entry of programs, named by the program.
INSTANTIATE_TEST_SUITE_P(Programs, SameAsGcc, testing::ValuesIn(programs));

// Standard input, read a byte, a line and a pushed-back byte at a time,
// through several of the console's buffers: gcc's build and sqcc's, given
// the same input, print the same. Input that comes late is waited for.
TEST(Sqcc, ReadsStandardInputAsGccsBuildDoes) {
    TempDir dir("sqcc-test");
    // The program reads a whole line, then pieces of at most seven characters up to a blank line,
    // then one byte pushed back and read again, then single bytes to end of file. That covers each
    // stdio read path.
    write_file(dir / "wc.c", R"(#include <ctype.h>
#include <stdio.h>
int main(void) {
    char line[64], piece[8];
    if (!fgets(line, sizeof line, stdin)) return 1;
    fprintf(stdout, "first: %s", line);
    while (fgets(piece, sizeof piece, stdin) && piece[0] != '\n') printf("[%s]", piece);
    int c = getchar();
    int pushed = ungetc(c, stdin);
    int again = fgetc(stdin);
    printf("\npeeked %c %d, again %c\n", c, pushed, again);
    long bytes = 0, lines = 0, words = 0, sum = 0;
    int in_word = 0;
    while ((c = getc(stdin)) != EOF) {
        bytes++;
        sum = (sum * 31 + c) % 1000003;
        lines += c == '\n';
        if (isspace(c)) in_word = 0;
        else if (!in_word) in_word = 1, words++;
    }
    printf("%ld %ld %ld %ld %d %d\n", bytes, lines, words, sum, getchar() == EOF, fgets(line, 8, stdin) == NULL);
    fputs("done\n", stdout);
    return (int)(lines % 200);
}
)");
    // The first line goes to the first fgets. The second is cut into 8-byte pieces. The empty line
    // ends the piece loop, and "x" is the byte that is peeked and pushed back.
    std::string input = "the first line\nsplit into pieces of seven\n\nxyz";
    // 600 words of the form " word<k*7919%1000>", with a newline after every ninth word (k % 9 ==
    // 8). For example, k = 1 gives " word919", and k = 8 gives " word352" followed by a newline.
    for (int k = 0; k < 600; ++k) input += " word" + std::to_string(k * 7919 % 1000) + (k % 9 == 8 ? "\n" : "");
    write_file(dir / "in.txt", input);
    Outcome built = shell(dir, "gcc -w -o native wc.c");
    ASSERT_EQ(built.status, 0) << built.err;
    // The same file is redirected into both builds, so any difference comes from the C library
    // under sqrun.
    Outcome native = shell(dir, "./native < in.txt");
    // sqrun is given the source directly, so sqcc's build of it is made in the same step.
    Outcome guest = shell(dir, "'" SQRUN_PATH "' --timeout 60 wc.c < in.txt");
    EXPECT_EQ(guest.out, native.out) << guest.err;
    // The exit status is lines % 200, so this also checks the count of newlines that the guest
    // read.
    EXPECT_EQ(guest.status, native.status);

    // scanf: a count, that many numbers, then words to the end.
    write_file(dir / "sum.c", R"(#include <stdio.h>
int main(void) {
    long count, total = 0, value, words = 0;
    char word[16];
    printf("how many? ");
    if (scanf("%ld", &count) != 1) return 2;
    for (long k = 0; k < count && scanf("%ld", &value) == 1; k++) total += value;
    int n;
    while ((n = scanf("%15s", word)) == 1) words++;
    printf("%ld numbers, total %ld; %ld words, last %s; end %d\n", count, total, words, word, n);
    return 0;
}
)");
    // The first line gives the count that scanf reads before the numbers.
    std::string numbers = "300\n";
    // The numbers k*k % 1009 - 500 lie between -500 and 508, separated by tabs with a newline
    // after every tenth. That covers negative values and both kinds of whitespace.
    for (int k = 0; k < 300; ++k) numbers += std::to_string(k * k % 1009 - 500) + (k % 10 == 9 ? "\n" : "\t");
    // The 24-character word is read by %15s in two calls, 15 characters and then 9, so it counts
    // as two words in both builds.
    write_file(dir / "numbers.txt", numbers + "some words and a verylongwordthatisover15 at the end\n");
    built = shell(dir, "gcc -w -o native sum.c");
    ASSERT_EQ(built.status, 0) << built.err;
    native = shell(dir, "./native < numbers.txt");
    // Only the output is compared here. Both builds return 0 once the count was read.
    guest = shell(dir, "'" SQRUN_PATH "' --timeout 60 sum.c < numbers.txt");
    EXPECT_EQ(guest.out, native.out) << guest.err;

    // The writer waits half a second before its only line, so the guest's first read finds no data
    // yet.
    Outcome late = shell(dir, "(sleep 0.5; printf 'late line\\n') | '" SQRUN_PATH "' --timeout 60 wc.c");
    // "first: late line\n" is exactly 17 characters, the first fgets's echo. It appears only if
    // the guest waited for the line instead of taking the empty pipe as end of file.
    EXPECT_EQ(late.out.substr(0, 17), "first: late line\n") << late.err;
    // With one line, the later reads all hit end of file, so lines is 0 and the status is 0.
    EXPECT_EQ(late.status, 0) << late.err;
}

// Two files with file-scope statics of the same names (a variable, a
// function and the function's own static): each file has its own, and the
// symbol file names both by their C names.
TEST(Sqcc, StaticNamesStayInTheirFile) {
    TempDir dir("sqcc-test");
    std::string units = std::string(SQCC_PROGRAMS_DIR) + "/two_units/";
    // The two files are built together, and the symbol file is returned for the checks below.
    std::string symbols = expect_same_as_gcc(dir, "'" + units + "main.c' '" + units + "other.c'");
    // Each name must occur at least twice, once per file. The second search starts just after the
    // first match.
    for (const char* name : {" count\n", " helper\n", " helper_calls\n"}) {
        std::size_t first = symbols.find(name);
        // ASSERT, because without a first match the second search would start from npos + 1, which
        // wraps to 0.
        ASSERT_NE(first, std::string::npos) << name;
        EXPECT_NE(symbols.find(name, first + 1), std::string::npos) << name;
    }
}

// Structs declared by a header that two files include are one type in
// both: untagged typedefs, tagged structs, and one left incomplete in a file.
TEST(Sqcc, StructsOfASharedHeaderAreOneTypeInEveryFile) {
    TempDir dir("sqcc-test");
    std::string files = std::string(SQCC_PROGRAMS_DIR) + "/shared_header/";
    // Matching gcc's output is the whole check. The programs in shared_header make any mismatch of
    // layout visible.
    expect_same_as_gcc(dir, "'" + files + "main.c' '" + files + "shapes.c'");
}

TEST(Sqcc, SqrunCompilesAndRunsCInOneStep) {
    TempDir dir("sqcc-test");
    // A one-line program whose return value 7 must become sqrun's status.
    write_file(dir / "p.c", "#include <stdio.h>\nint main(void) { puts(\"one step\"); return 7; }\n");
    Outcome r = shell(dir, "'" SQRUN_PATH "' p.c");
    EXPECT_EQ(r.out, "one step\n");
    EXPECT_EQ(r.status, 7);
}

TEST(Sqcc, FailedAssertionEndsWith134) {
    TempDir dir("sqcc-test");
    write_file(dir / "a.c", "#include <assert.h>\nint main(void) { long x = 2; assert(x == 3); return 0; }\n");
    Outcome r = shell(dir, "'" SQRUN_PATH "' a.c");
    // 134 is 128 + 6, the shell's status for a process ended by SIGABRT.
    EXPECT_EQ(r.status, 134);
    // The message names the expression, the file and the line, in this library's format.
    EXPECT_EQ(r.out, "Assertion failed: x == 3, file a.c, line 2\n");
}

TEST(Sqcc, MachineHeaderNamesTheMemoryMap) {
    TempDir dir("sqcc-test");
    // machine.h supplies names for machine words and constants. The printed values and the status
    // must equal what those names stand for.
    write_file(dir / "m.c",
               "#include <machine.h>\n#include <stdio.h>\n"
               "int main(void) {\n"
               "    printf(\"%ld %lx %lx\\n\", machine_word(startup_constant_word), core_state_word(1), frame_word);\n"
               "    return escape_key_code;\n}\n");
    Outcome r = shell(dir, "'" SQRUN_PATH "' m.c");
    EXPECT_EQ(r.out, "20000 13ee0010 13ffefa0\n") << r.err;
    // main returns escape_key_code, so the status is that constant's value.
    EXPECT_EQ(r.status, 27);
}

// Tests of words that another core or the host writes (a global flag, a
// device register) only read them: the generated code never subtracts into
// them but where the program stores. (A test by subtraction writes its word
// back and can undo a write made meanwhile.)
TEST(Sqcc, TestsOfSharedWordsNeverWriteThem) {
    TempDir dir("sqcc-test");
    // Each loop reads flag, a pointer global or the key register in a different kind of test. The
    // last lines convert flag to _Bool and branch on it.
    write_file(dir / "t.c",
               "#include <machine.h>\n"
               "volatile long flag;\n"
               "long *pointer;\n"
               "int main(void) {\n"
               "    while (!flag) {}\n"
               "    while (flag == 0) {}\n"
               "    while (flag < 2 || flag > 5 || flag <= 1 || flag >= 9) {}\n"
               "    while ((unsigned long)flag < 3) {}\n"
               "    while (!machine_word(key_register_word)) {}\n"
               "    while (pointer) {}\n"
               "    _Bool b = flag;\n"
               "    return b ? 1 : flag ? 2 : 3;\n"
               "}\n");
    // -S writes sqcc's assembly to t.s instead of an image.
    Outcome r = shell(dir, "'" SQCC_PATH "' -S -o t.s t.c");
    ASSERT_EQ(r.status, 0) << r.err;
    // The key register's address in decimal, the form it has as an operand in t.s.
    const std::string key = std::to_string(key_register_word);
    std::istringstream lines(read_file(dir / "t.s"));
    // Zero until main's marker is seen. From then on it is 1 plus the number of subleq lines
    // checked.
    int instructions = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counting starts at main's marker, so the test also checks the lines after that marker.
        if (line.rfind("; ---- main", 0) == 0) instructions = 1;
        // Lines before main, and lines after it that are not subleq instructions, are skipped.
        if (!instructions || line.rfind("    subleq ", 0) != 0) continue;
        ++instructions;
        // 11 is the length of "    subleq " (four spaces, "subleq" and a space), so the operands
        // start there.
        std::istringstream operands(line.substr(11));
        std::string a, b;
        // a is the text up to the first comma. b is the next word, which is the word that subleq
        // subtracts into and writes.
        std::getline(operands, a, ',');
        operands >> b;
        // When a third operand follows, the word read ends in a comma, which is dropped before the
        // comparison.
        if (!b.empty() && b.back() == ',') b.pop_back();
        for (const std::string& shared : {std::string("flag"), std::string("pointer"), key})
            EXPECT_NE(b, shared) << line;
    }
    // More than 20 subleq lines counted shows that main's marker was found and its code was
    // actually checked.
    EXPECT_GT(instructions, 20);
}

// The functions of a backtrace's frames, in order ("#2  down+1944" is down).
std::vector<std::string> frame_functions(const std::string& out) {
    // A line such as "#1  0x1234 in fact (n=3) at shapes.c:13" becomes "0x1234 in fact ...", then
    // "fact (n=3) ..." after " in ", and then "fact" at the first space or '+'.
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Lines that do not start with '#' are skipped, so breakpoint reports and program output
        // are ignored.
        if (line.empty() || line[0] != '#') continue;
        std::string place = line.substr(line.find("  ") + 2);
        // Frames with an address before the name have it removed up to and including " in ". Frame
        // #0 at a line has no address.
        if (place.rfind("0x", 0) == 0) place = place.substr(place.find(" in ") + 4);
        names.push_back(place.substr(0, place.find_first_of(" +")));
    }
    return names;
}

// sqrun's backtrace in a C program follows sqcc's frames: main calls start,
// start calls down, which recurses twice (saving its block, and with an
// array in a stack frame) before calling leaf. From the image with its
// symbol file and from the C source alike.
TEST(SqccDebugging, BacktraceShowsTheChainOfCFunctions) {
    TempDir dir("sqcc-test");
    write_file(dir / "bt.c",
               "long leaf(long v) { return v * 2; }\n"
               "long down(long n) {\n"
               "    long keep[2];\n"
               "    keep[0] = n;\n"
               "    if (n == 0) return leaf(keep[0]);\n"
               "    return down(n - 1) + keep[0];\n"
               "}\n"
               "long start(long n) { return down(n) + 1; }\n"
               "int main(void) { return (int)start(2); }\n");
    // Built once. The first loop runs this image, with bt.sym beside it, and the source itself.
    ASSERT_EQ(shell(dir, "'" SQCC_PATH "' bt.c -o bt.bin").status, 0);
    // leaf is called from down(0), under down(1) and down(2), then start and main. So a correct
    // walk gives six frames in this order.
    const std::vector<std::string> in_leaf = {"leaf", "down", "down", "down", "start", "main"};
    for (const char* program : {"bt.bin", "bt.c"}) {
        Outcome r = shell(dir, std::string("'" SQRUN_PATH "' ") + program +
                                   " -ex 'break leaf' -ex run -ex backtrace -ex continue --batch");
        EXPECT_EQ(frame_functions(r.out), in_leaf) << program << "\n" << r.out;
        // start(2) = down(2) + 1. down(0) = leaf(0) = 0, down(1) = 0 + 1 = 1, down(2) = 1 + 2 = 3,
        // so the status is 4.
        EXPECT_EQ(r.status, 4) << r.err;
    }
    // At the entry of the innermost down, before its frame is made.
    Outcome r = shell(dir, "'" SQRUN_PATH "' bt.bin -ex 'break *down' -ex run -ex continue -ex continue "
                           "-ex bt -ex delete -ex continue --batch");
    // Even before down(0) has made its frame, the caller frames are found: two more downs, start
    // and main.
    EXPECT_EQ(frame_functions(r.out), (std::vector<std::string>{"down", "down", "down", "start", "main"})) << r.out;
    // The innermost frame is shown with its address (" in down"), and n already reads 0 there. The
    // next line is frame #1.
    EXPECT_NE(r.out.find(" in down (n=0)\n#1  "), std::string::npos) << r.out;
}

// One mistaken program and the first line that sqcc must print on standard error for it.
struct BadProgram {
    const char* source;
    const char* error;  // the first line of standard error
};

// Columns are 1-based. In "int main(void) { return x; }", 24 characters precede x, so x is at
// column 25.
const BadProgram bad_programs[] = {
    {"int main(void) { return x; }\n", "bad.c:1:25: error: 'x' undeclared"},
    {"int main(void) {\n  int a = 1\n  return a;\n}\n", "bad.c:2:12: error: expected ';' before 'return'"},
    {"int f(int a, int b);\nint main(void) { return f(1); }\n", "bad.c:2:25: error: too few arguments to function 'f'"},
    {"int main(void) { int a; return *a; }\n", "bad.c:1:32: error: invalid type argument of unary '*' (have 'int')"},
    {"int main(void) { 3 = 4; return 0; }\n", "bad.c:1:20: error: lvalue required as left operand of assignment"},
    {"int main(void) { _Complex double z; return 0; }\n", "bad.c:1:18: error: complex types are not supported"},
    {"int main(void) { double d = 1.5; return d % 2; }\n",
     "bad.c:1:43: error: invalid operands to binary % (have 'double' and 'int')"},
    {"int main(void) { goto end; return 0; }\n", "bad.c:1:23: error: label 'end' used but not defined"},
    {"int main(void) { a: a: return 0; }\n", "bad.c:1:21: error: duplicate label 'a'"},
    {"struct s { int a; };\nstruct s g = {.b = 1};\nint main(void) { return g.a; }\n",
     "bad.c:2:15: error: unknown field 'b' specified in initializer"},
    {"int main(void) { long a[2] = {[2] = 1}; return a[0]; }\n",
     "bad.c:1:31: error: array index in initializer exceeds array bounds"},
    {"int g(void);\nint main(void) { return g(); }\n", "bad.c:2:25: error: undefined reference to 'g'"},
    {"struct s { int a; };\nint main(void) { struct s v; return v.b; }\n",
     "bad.c:2:39: error: 'struct s' has no member named 'b'"},
    {"struct s { int a; };\nstruct s g = {1, 2};\nint main(void) { return g.a; }\n",
     "bad.c:2:18: error: excess elements in struct initializer"},
    {"struct s { int a; };\nint main(void) { struct s v = {1, 2}; return v.a; }\n",
     "bad.c:2:35: error: excess elements in struct initializer"},
    {"int main(void) { long a[2] = {1, 2, 3}; return a[0]; }\n",
     "bad.c:1:37: error: excess elements in array initializer"},
    {"int main(void) { return 1 +; }\n", "bad.c:1:28: error: expected expression before ';'"},
    // Arrays larger than guest memory (their size would overflow besides).
    {"long a[4294967296][4294967296];\nint main(void) { return sizeof(a) != 0; }\n",
     "bad.c:1:19: error: size of array 'a' is too large"},
    {"char a[(1L << 29) + 1];\nint main(void) { return 0; }\n", "bad.c:1:7: error: size of array 'a' is too large"},
    {"int main(void) { return sizeof(long[1L << 60]) != 0; }\n",
     "bad.c:1:36: error: size of unnamed array is too large"},
};

// Each program gets a fresh directory, so a bad.bin left by an earlier case cannot hide one from
// this case.
TEST(Sqcc, ReportsMistakesAtTheirPlace) {
    for (const BadProgram& bad : bad_programs) {
        TempDir dir("sqcc-test");
        write_file(dir / "bad.c", bad.source);
        // No -o, so sqcc picks the output name itself. bad.bin is that default, checked for
        // absence below.
        Outcome r = shell(dir, "'" SQCC_PATH "' bad.c");
        EXPECT_EQ(r.status, 1) << bad.source;
        // The line is compared up to the first newline, so later lines, if any, are not checked.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), bad.error) << bad.source;
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin"));
    }
}

// Programs with several mistakes (and likely mistakes): every one is
// reported, in source order, each once, with nothing that only follows
// from another.
struct Diagnosed {
    // The case's name, shown when one of its checks fails.
    const char* what;
    const char* source;
    const char* messages;  // the whole of standard error
    // The exit status expected: 1 when there are errors, 0 when there are only warnings.
    int status;
};

// The full standard error is compared, so an extra or repeated message fails the case, as does a
// message out of order.
const Diagnosed diagnosed_programs[] = {
    {"statement and type mistakes in one function",
     "struct point { long x; long y; };\n"
     "int twice(long v) { return 2 * v; }\n"
     "int main(void) {\n"
     "    long a = 1\n"
     "    long b = missing + 2;\n"
     "    struct point p;\n"
     "    p.z = 4;\n"
     "    *a = 3;\n"
     "    b = twice(1, 2);\n"
     "    b = missing * 2 + *missing;\n"
     "    3 = b;\n"
     "    return p.x + b;\n"
     "}\n",
     "bad.c:4:15: error: expected ';' before 'long'\n"
     "bad.c:5:14: error: 'missing' undeclared\n"
     "bad.c:7:7: error: 'struct point' has no member named 'z'\n"
     "bad.c:8:5: error: invalid type argument of unary '*' (have 'long int')\n"
     "bad.c:9:18: error: too many arguments to function 'twice'\n"
     "bad.c:11:7: error: lvalue required as left operand of assignment\n",
     1},
    {"syntax mistakes in conditions, headers and an else; the bodies after them are still checked",
     "int f(long x) {\n"
     "    if (x == ) { return *x; }\n"
     "    for (x = 0; x < ; x++) { x = y + 1; }\n"
     "    while (x < 3 { x++; }\n"
     "    if (x) x = ; else x = *x;\n"
     "    switch (x;) { case 1: x = z; }\n"
     "    for (long k = 0 k < 3; k++) x = k;\n"
     "    return x\n"
     "}\n"
     "int main(void) { return f(1); }\n",
     "bad.c:2:14: error: expected expression before ')'\n"
     "bad.c:2:25: error: invalid type argument of unary '*' (have 'long int')\n"
     "bad.c:3:21: error: expected expression before ';'\n"
     "bad.c:3:34: error: 'y' undeclared\n"
     "bad.c:4:18: error: expected ')' before '{'\n"
     "bad.c:5:16: error: expected expression before ';'\n"
     "bad.c:5:27: error: invalid type argument of unary '*' (have 'long int')\n"
     "bad.c:6:14: error: expected ')' before ';'\n"
     "bad.c:6:31: error: 'z' undeclared\n"
     "bad.c:7:20: error: expected ';' before 'k'\n"
     "bad.c:8:13: error: expected ';' before '}'\n",
     1},
    {"declarations at file scope and malformed tokens",
     "_Atomic long counter;\n"
     "_Complex double ratio;\n"
     "long good(long v) { return v + 1; }\n"
     "long bad(long v, ) { return v; }\n"
     "struct s { long a; } broken\n"
     "long after(void) { return good(2) + undeclared; }\n"
     "int main(void) { long k = 'ab'; return after() @ + k; }\n",
     "bad.c:1:1: error: atomic types are not supported\n"
     "bad.c:2:1: error: complex types are not supported\n"
     "bad.c:4:18: error: expected a type\n"
     "bad.c:5:28: error: expected ';' before 'long'\n"
     "bad.c:6:37: error: 'undeclared' undeclared\n"
     "bad.c:7:27: error: multi-character character constant\n"
     "bad.c:7:48: error: stray '@' in program\n",
     1},
    {"every undefined reference",
     "long f(void);\nextern long g;\nlong h(void);\n"
     "int main(void) { return f() + g + h(); }\n",
     "bad.c:4:25: error: undefined reference to 'f'\n"
     "bad.c:4:31: error: undefined reference to 'g'\n"
     "bad.c:4:35: error: undefined reference to 'h'\n",
     1},
    {"a struct passed to a variadic function, and the checks go on",
     "struct point { long x, y; };\n"
     "int printf(const char *, ...);\n"
     "int main(void) {\n"
     "    struct point a = {1, 2};\n"
     "    printf(\"%ld\\n\", a);\n"
     "    return (int)a.x + undeclared;\n"
     "}\n",
     "bad.c:5:15: warning: format '%ld' expects argument of type 'long int', but argument 2 has type 'struct point' "
     "[-Wformat=]\n"
     "bad.c:5:21: error: passing a struct by value to a variadic function is not supported\n"
     "bad.c:6:23: error: 'undeclared' undeclared\n",
     1},
    {"warnings, which leave the status alone",
     "#include <stdlib.h>\n"
     "long sign(long v) {\n"
     "    if (v < 0) return -1;\n"
     "    else if (v > 0) return 1;\n"
     "}\n"
     "long forever(long v) { for (;;) if (v) return v; }\n"
     "long fatal(long v) { if (v) return v; exit(3); }\n"
     "long pick(long v) { switch (v) { case 1: return 1; default: return 2; } }\n"
     "int main(void) {\n"
     "    long unused, n = 5;\n"
     "    unsigned long u = 3;\n"
     "    char *p = n;\n"
     "    long q = p;\n"
     "    if (n = 4) q++;\n"
     "    if ((n = 4)) q++;\n"
     "    while (n < u && u > 2) n++;\n"
     "    return sign(n) + forever(q) + fatal(n) + pick(n) + (p == 0);\n"
     "}\n"
     "char escapes[] = \"\\x41\\x1ff\\777\\x0000000000000000000041\";\n",
     "bad.c:5:1: warning: control reaches end of non-void function\n"
     "bad.c:10:10: warning: unused variable 'unused'\n"
     "bad.c:12:15: warning: initialization of 'char *' from 'long int' makes pointer from integer without a cast\n"
     "bad.c:13:14: warning: initialization of 'long int' from 'char *' makes integer from pointer without a cast\n"
     "bad.c:14:9: warning: suggest parentheses around assignment used as truth value\n"
     "bad.c:16:14: warning: comparison of integer expressions of different signedness: 'long int' and 'long unsigned int'\n"
     "bad.c:19:23: warning: hex escape sequence out of range\n"
     "bad.c:19:28: warning: octal escape sequence out of range\n",
     0},
};

// Each case runs in its own directory, so its bad.bin check is independent of the other cases.
TEST(Sqcc, ReportsEveryMistakeOnce) {
    for (const Diagnosed& d : diagnosed_programs) {
        TempDir dir("sqcc-test");
        write_file(dir / "bad.c", d.source);
        Outcome r = shell(dir, "'" SQCC_PATH "' bad.c");
        EXPECT_EQ(r.err, d.messages) << d.what;
        EXPECT_EQ(r.status, d.status) << d.what;
        // An image must exist exactly when the expected status is 0, the case with only warnings.
        EXPECT_EQ(std::filesystem::exists(dir / "bad.bin"), d.status == 0) << d.what;
    }
}

// Chains that the parse or the code generator walks recursively, however
// long: each ends in the nesting limit's error, never in a crash.
TEST(Sqcc, LongChainsEndInTheNestingLimit) {
    // One case: the source is the head, then link repeated links times, then the tail.
    struct Chain {
        const char* what;
        const char* head;
        const char* link;
        int links;
        const char* tail;
    };
    const Chain chains[] = {
        {"decrements", "int main(void) { int x = 0; return ", "-- ", 50000, "x; }\n"},
        {"sizeofs", "int main(void) { return ", "sizeof ", 50000, "1; }\n"},
        {"comma operands", "int main(void) { int x = 0; return (x", ", x", 20000, "); }\n"},
        {"array dimensions", "int a", "[1]", 50000, ";\nint main(void) { return 0; }\n"},
        {"pointer levels", "int ", "*", 50000, "p;\nint main(void) { return 0; }\n"},
        {"parentheses", "int main(void) { return ", "(", 50000, "1; }\n"},
    };
    for (const Chain& c : chains) {
        TempDir dir("sqcc-test");
        std::string source = c.head;
        // Repeated appends keep each case's source in one string of, for example, 50000 "("
        // characters.
        for (int k = 0; k < c.links; ++k) source += c.link;
        write_file(dir / "bad.c", source + c.tail);
        Outcome r = shell(dir, "'" SQCC_PATH "' bad.c");
        EXPECT_EQ(r.status, 1) << c.what;
        std::string first = r.err.substr(0, r.err.find('\n'));
        // rfind with position 0 is a prefix test: the first line must begin with "bad.c:1:".
        EXPECT_EQ(first.rfind("bad.c:1:", 0), 0u) << c.what << ": " << first;
        EXPECT_TRUE(first.ends_with(": error: nesting too deep")) << c.what << ": " << first;
    }
    // Deep but within the limit: 200 parentheses compile.
    TempDir dir("sqcc-test");
    // 200 levels compile while the chains above fail, so the limit lies between them.
    write_file(dir / "deep.c", "int main(void) { return " + std::string(200, '(') + "7" + std::string(200, ')') + "; }\n");
    Outcome r = shell(dir, "'" SQCC_PATH "' deep.c");
    EXPECT_EQ(r.status, 0) << r.err;
}

// An output that is one of the inputs (the same file by device and inode)
// is refused before anything is compiled.
TEST(Sqcc, RefusesAnOutputThatIsAnInput) {
    TempDir dir("sqcc-test");
    const std::string source = "int main(void) { return 0; }\n";
    // a.c's content is compared after every refused run.
    write_file(dir / "a.c", source);
    // The hard link makes prog.sym the same file as a.c, the same device and inode under another
    // name.
    std::filesystem::create_hard_link(dir / "a.c", dir / "prog.sym");
    struct Case {
        const char* args;
        const char* err;
    };
    // The second case names the input by another path. The third names prog.bin, whose symbol file
    // prog.sym is a.c.
    const Case cases[] = {
        {"a.c -o a.c", "sqcc: output 'a.c' is the input 'a.c'\n"},
        {"-S a.c -o ./a.c", "sqcc: output './a.c' is the input 'a.c'\n"},
        {"a.c -o prog.bin", "sqcc: output 'prog.sym' is the input 'a.c'\n"},  // the symbol file
    };
    for (const Case& c : cases) {
        Outcome r = shell(dir, "'" SQCC_PATH "' " + std::string(c.args));
        // Status 2, while the compile errors elsewhere end with 1.
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        // a.c is unchanged after each refused run.
        EXPECT_EQ(read_file(dir / "a.c"), source);
    }
}

// A failed write says why and leaves the old file whole.
TEST(Sqcc, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir("sqcc-test");
    write_file(dir / "a.c", "int main(void) { return 0; }\n");
    // Writes to /dev/full fail with ENOSPC, both for the image and for the assembly from -S.
    for (const char* args : {"a.c -o /dev/full", "-S a.c -o /dev/full"}) {
        Outcome r = shell(dir, "'" SQCC_PATH "' " + std::string(args));
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "sqcc: cannot write '/dev/full': No space left on device\n");
    }
    // A file size limit fails the image's write midway (SIGXFSZ ignored,
    // as an error rather than the end of sqcc).
    write_file(dir / "a.bin", "old");
    // An ignored signal stays ignored across exec, so sqcc's write fails with EFBIG instead of
    // sqcc being killed. No -o is given, so the output is a.bin.
    Outcome r = shell(dir, "(trap '' XFSZ; ulimit -f 16; '" SQCC_PATH "' a.c)");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sqcc: cannot write 'a.bin': File too large\n");
    // The old a.bin keeps its three bytes after the failed write.
    EXPECT_EQ(read_file(dir / "a.bin"), "old");
    // No file whose name contains ".a.bin" is left in the directory after the failure.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".a.bin"), std::string::npos) << entry.path();
}

// The fields of one process that the tests need, from /proc/<pid>/stat.
struct ProcessEntry {
    pid_t pid, parent, group;
    char state;
};

// Every process's entry of /proc.
std::vector<ProcessEntry> processes() {
    std::vector<ProcessEntry> all;
    // Each directory entry of /proc is read. An entry whose stat text has no ')' is skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string stat = read_file(entry.path() / "stat");
        // The command name in stat is in parentheses and may contain spaces or ')'. So parsing
        // starts after the last ')', where state, parent pid and group follow in that order.
        std::size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        ProcessEntry p{};
        std::istringstream fields(stat.substr(name_end + 1));
        // A failed read of the three fields skips the entry.
        if (fields >> p.state >> p.parent >> p.group) {
            // stol reads the pid that starts the stat text and stops at the space before the name.
            p.pid = static_cast<pid_t>(std::stol(stat));
            all.push_back(p);
        }
    }
    return all;
}

// The live (not zombie) processes of the group.
std::vector<pid_t> live_in_group(pid_t group) {
    std::vector<pid_t> live;
    for (const ProcessEntry& p : processes())
        if (p.group == group && p.state != 'Z') live.push_back(p.pid);
    return live;
}

// Calls done up to 500 times, 10 ms apart, about five seconds in all. It returns whether done ever
// held.
bool poll_for(const std::function<bool()>& done) {
    for (int k = 0; k < 500; ++k) {
        if (done()) return true;
        usleep(10000);
    }
    return false;
}

// cpp is bounded in time and in output, and its process group ends with
// sqcc, whether by a limit or by a signal to sqcc.
TEST(SqccPreprocessor, LimitsAndSignalsEndItsProcessGroup) {
    TempDir dir("sqcc-test");
    // A FIFO that nobody writes: cpp waits for ever to read it.
    ASSERT_EQ(mkfifo((dir / "never").c_str(), 0600), 0);
    write_file(dir / "waits.c", "#include \"never\"\n");
    // The file includes the FIFO, so cpp blocks on it until the 0.5 s limit ends the run.
    Outcome timed = shell(dir, "'" SQCC_PATH "' --cpp-seconds 0.5 waits.c");
    EXPECT_EQ(timed.status, 1);
    EXPECT_NE(timed.err.find("sqcc: waits.c: preprocessing took longer than 0.5 s\n"), std::string::npos) << timed.err;

    // Ten levels of ten uses of a 4000-byte token.
    std::string bomb = "#define A0 " + std::string(4000, 'x') + "\n";
    for (int level = 1; level < 10; ++level) {
        bomb += "#define A" + std::to_string(level);
        for (int k = 0; k < 10; ++k) bomb += " A" + std::to_string(level - 1);
        bomb += "\n";
    }
    write_file(dir / "bomb.c", bomb + "A9\n");
    Outcome bombed = shell(dir, "'" SQCC_PATH "' bomb.c");
    EXPECT_EQ(bombed.status, 1);
    EXPECT_NE(bombed.err.find("sqcc: bomb.c: the preprocessed source passed 64 MiB"), std::string::npos) << bombed.err;

    // sqcc is spawned directly, not through shell(), so its pid is known to kill and waitpid. Its
    // output goes to /dev/null. The FIFO makes its cpp wait.
    for (int signal_number : {SIGTERM, SIGINT}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // addchdir_np is a glibc extension. It runs sqcc in the test directory, where waits.c and
        // the FIFO are.
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // const_cast is needed because posix_spawn takes char* const[]. The strings are not
        // modified.
        char* argv[] = {const_cast<char*>(SQCC_PATH), const_cast<char*>("waits.c"), nullptr};
        pid_t sqcc;
        ASSERT_EQ(posix_spawn(&sqcc, SQCC_PATH, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // cpp, in a group of its own, and the cc1 it runs.
        pid_t group = 0;
        // The group is sqcc's child that leads its own process group. The poll waits until that
        // group has at least two live processes, cpp and the one it runs.
        EXPECT_TRUE(poll_for([&] {
            for (const ProcessEntry& p : processes())
                if (p.parent == sqcc && p.group == p.pid) group = p.pid;
            return group != 0 && live_in_group(group).size() >= 2;
        }));
        // The signal goes to sqcc alone, not to the group. Ending cpp's group is left to sqcc.
        kill(sqcc, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(sqcc, &status, 0), sqcc);
        // sqcc must end by the same signal, not exit with a status of its own.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        // When no group was seen, the poll above has already failed, and there is no group left to
        // check.
        if (group != 0) {
            // The check waits until every process of the group is a zombie or gone.
            EXPECT_TRUE(poll_for([&] { return live_in_group(group).empty(); })) << "cpp outlived sqcc";
        }
    }
}

TEST(Sqcc, StopsAfterTwentyErrors) {
    TempDir dir("sqcc-test");
    std::string source = "int main(void) {\n", expected;
    for (int k = 1; k <= 25; ++k) {
        source += "    x" + std::to_string(k) + " = 1;\n";
        // Only the first 20 of the 25 undeclared names are expected.
        if (k <= 20) expected += "bad.c:" + std::to_string(k + 1) + ":5: error: 'x" + std::to_string(k) + "' undeclared\n";
    }
    write_file(dir / "bad.c", source + "    return 0;\n}\n");
    Outcome r = shell(dir, "'" SQCC_PATH "' bad.c");
    EXPECT_EQ(r.status, 1);
    // The stop message follows the twentieth error, and nothing more is printed after it.
    EXPECT_EQ(r.err, expected + "sqcc: too many errors (the first 20 are shown); stopping\n");
}

}  // namespace
