// sqcc's warnings about printf and scanf formats against gcc's -Wformat:
// each snippet, in a small program, gives gcc's exact lines (stated in the
// table, and checked against the host's gcc here too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace {

using system_test::shell;
using system_test::TempDir;
using system_test::write_file;

// The program around each snippet: its variables of many types, and the
// snippet from line 9 on.
const char prelude[] =
    "#include <stdio.h>\n"
    "#include <stddef.h>\n"
    "struct point { int x, y; };\n"
    "int twice(int a, char *b) { return a + *b; }\n"
    "int main(void) {\n"
    "    int i = 1, arr[3] = {0}, *pa[2] = {0}; long l = 2; unsigned u = 3; unsigned long ul = 4;\n"
    "    double d = 5; float f = 6; char c = 'c', s[8] = \"s\"; short sh = 7; void *vp = s;\n"
    "    struct point pt = {1, 2}, *pp = &pt; int (*fp)(int, char *) = twice;\n";

// One table row: a snippet spliced after the prelude, and the exact text that format_warnings must
// extract from both gcc's and sqcc's messages for it.
struct FormatCase {
    const char* what;
    // C statements placed after the eight prelude lines, so the first body line is row 9 of w.c.
    // Each string line ends in "\n" so that one C string line is one source line. The expected
    // columns count the four leading spaces, so reindenting a line shifts every column expected
    // for it.
    const char* body;
    // Rows must already be in the order format_warnings sorts to, each ending in a newline. An
    // empty string means neither compiler may give any format warning for the snippet.
    const char* warnings;  // gcc's format warnings, by line and column
};

// Each case is compiled in its own directory by MatchGccsLineForLine, so a new row needs no change
// elsewhere. The last case holds only correct calls and expects nothing. Its "printf(s)" and
// "%1$d" lines check that a non-literal format and positional arguments raise no format warning
// under -Wall.
const FormatCase format_cases[] = {
    {"printf's conversions given arguments of other types",
     "    printf(\"%s\\n\", l);\n"
     "    printf(\"%d %d\\n\", s, d);\n"
     "    printf(\"%f\\n\", i);\n"
     "    printf(\"%ld %lu %u %d\\n\", i, u, l, ul);\n"
     "    printf(\"%s %s %s\\n\", pp, c, f);\n"
     "    printf(\"%x %p %c %hd\\n\", d, i, l, l);\n"
     "    printf(\"%zu %d %lc %ls\\n\", i, sizeof i, l, &l);\n"
     "    struct { unsigned small : 3; unsigned long wide : 40; long whole : 32; } b = {1, 2, 3};\n"
     "    printf(\"%lu %u %d %ld %d\\n\", b.small, b.wide, b.wide, b.whole, b.small);\n",
     "w.c:9:14: warning: format '%s' expects argument of type 'char *', "
     "but argument 2 has type 'long int' [-Wformat=]\n"
     "w.c:10:14: warning: format '%d' expects argument of type 'int', but argument 2 has type 'char *' [-Wformat=]\n"
     "w.c:10:17: warning: format '%d' expects argument of type 'int', but argument 3 has type 'double' [-Wformat=]\n"
     "w.c:11:14: warning: format '%f' expects argument of type 'double', but argument 2 has type 'int' [-Wformat=]\n"
     "w.c:12:15: warning: format '%ld' expects argument of type 'long int', "
     "but argument 2 has type 'int' [-Wformat=]\n"
     "w.c:12:19: warning: format '%lu' expects argument of type 'long unsigned int', "
     "but argument 3 has type 'unsigned int' [-Wformat=]\n"
     "w.c:12:22: warning: format '%u' expects argument of type 'unsigned int', "
     "but argument 4 has type 'long int' [-Wformat=]\n"
     "w.c:12:25: warning: format '%d' expects argument of type 'int', "
     "but argument 5 has type 'long unsigned int' [-Wformat=]\n"
     "w.c:13:14: warning: format '%s' expects argument of type 'char *', "
     "but argument 2 has type 'struct point *' [-Wformat=]\n"
     "w.c:13:17: warning: format '%s' expects argument of type 'char *', but argument 3 has type 'int' [-Wformat=]\n"
     "w.c:13:20: warning: format '%s' expects argument of type 'char *', "
     "but argument 4 has type 'double' [-Wformat=]\n"
     "w.c:14:14: warning: format '%x' expects argument of type 'unsigned int', "
     "but argument 2 has type 'double' [-Wformat=]\n"
     "w.c:14:17: warning: format '%p' expects argument of type 'void *', but argument 3 has type 'int' [-Wformat=]\n"
     "w.c:14:20: warning: format '%c' expects argument of type 'int', "
     "but argument 4 has type 'long int' [-Wformat=]\n"
     "w.c:14:24: warning: format '%hd' expects argument of type 'int', "
     "but argument 5 has type 'long int' [-Wformat=]\n"
     "w.c:15:15: warning: format '%zu' expects argument of type 'size_t', but argument 2 has type 'int' [-Wformat=]\n"
     "w.c:15:18: warning: format '%d' expects argument of type 'int', "
     "but argument 3 has type 'long unsigned int' [-Wformat=]\n"
     "w.c:15:22: warning: format '%lc' expects argument of type 'wint_t', "
     "but argument 4 has type 'long int' [-Wformat=]\n"
     "w.c:15:26: warning: format '%ls' expects argument of type 'wchar_t *', "
     "but argument 5 has type 'long int *' [-Wformat=]\n"
     "w.c:17:15: warning: format '%lu' expects argument of type 'long unsigned int', "
     "but argument 2 has type 'int' [-Wformat=]\n"
     "w.c:17:18: warning: format '%u' expects argument of type 'unsigned int', "
     "but argument 3 has type 'long unsigned int:40' [-Wformat=]\n"
     "w.c:17:21: warning: format '%d' expects argument of type 'int', "
     "but argument 4 has type 'long unsigned int:40' [-Wformat=]\n"
     "w.c:17:25: warning: format '%ld' expects argument of type 'long int', "
     "but argument 5 has type 'int' [-Wformat=]\n"},
    {"pointer, array and function types named as gcc names them",
     "    printf(\"%d %d %d %d\\n\", &arr, pa, &pa, main);\n"
     "    printf(\"%d %d %d %d\\n\", fp, &fp, pp->x, &pt);\n"
     "    printf(\"%d %d\\n\", sh, *pa);\n",
     "w.c:9:14: warning: format '%d' expects argument of type 'int', "
     "but argument 2 has type 'int (*)[3]' [-Wformat=]\n"
     "w.c:9:17: warning: format '%d' expects argument of type 'int', but argument 3 has type 'int **' [-Wformat=]\n"
     "w.c:9:20: warning: format '%d' expects argument of type 'int', "
     "but argument 4 has type 'int * (*)[2]' [-Wformat=]\n"
     "w.c:9:23: warning: format '%d' expects argument of type 'int', "
     "but argument 5 has type 'int (*)(void)' [-Wformat=]\n"
     "w.c:10:14: warning: format '%d' expects argument of type 'int', "
     "but argument 2 has type 'int (*)(int,  char *)' [-Wformat=]\n"
     "w.c:10:17: warning: format '%d' expects argument of type 'int', "
     "but argument 3 has type 'int (**)(int,  char *)' [-Wformat=]\n"
     "w.c:10:23: warning: format '%d' expects argument of type 'int', "
     "but argument 5 has type 'struct point *' [-Wformat=]\n"
     "w.c:11:17: warning: format '%d' expects argument of type 'int', but argument 3 has type 'int *' [-Wformat=]\n"},
    {"scanf's conversions want pointers to their types",
     "    scanf(\"%d\", i);\n"
     "    scanf(\"%ld %f %lf %s\", &i, &d, &f, &i);\n"
     "    sscanf(s, \"%hhu %lu %c %p\", &i, &i, &l, &i);\n"
     "    fscanf(stdin, \"%ms %[a-z] %*d %5[^]x]\", s, &i, &c);\n",
     "w.c:9:13: warning: format '%d' expects argument of type 'int *', but argument 2 has type 'int' [-Wformat=]\n"
     "w.c:10:14: warning: format '%ld' expects argument of type 'long int *', "
     "but argument 2 has type 'int *' [-Wformat=]\n"
     "w.c:10:17: warning: format '%f' expects argument of type 'float *', "
     "but argument 3 has type 'double *' [-Wformat=]\n"
     "w.c:10:21: warning: format '%lf' expects argument of type 'double *', "
     "but argument 4 has type 'float *' [-Wformat=]\n"
     "w.c:10:24: warning: format '%s' expects argument of type 'char *', "
     "but argument 5 has type 'int *' [-Wformat=]\n"
     "w.c:11:19: warning: format '%hhu' expects argument of type 'unsigned char *', "
     "but argument 3 has type 'int *' [-Wformat=]\n"
     "w.c:11:23: warning: format '%lu' expects argument of type 'long unsigned int *', "
     "but argument 4 has type 'int *' [-Wformat=]\n"
     "w.c:11:26: warning: format '%c' expects argument of type 'char *', "
     "but argument 5 has type 'long int *' [-Wformat=]\n"
     "w.c:11:29: warning: format '%p' expects argument of type 'void **', "
     "but argument 6 has type 'int *' [-Wformat=]\n"
     "w.c:12:22: warning: format '%ms' expects argument of type 'char **', "
     "but argument 3 has type 'char *' [-Wformat=]\n"
     "w.c:12:28: warning: format '%[a-z' expects argument of type 'char *', "
     "but argument 4 has type 'int *' [-Wformat=]\n"},
    {"missing and extra arguments, and the int arguments of '*'",
     "    printf(\"%d %d\\n\", i);\n"
     "    printf(\"%d\\n\", i, i);\n"
     "    printf(\"%*d %.*s\\n\", l, i, d, s);\n"
     "    printf(\"%*d\\n\");\n"
     "    snprintf(s, sizeof s, \"%s %lu\\n\", s);\n"
     "    fprintf(stderr, \"x\\n\", i);\n"
     "    scanf(\"%d %n\", &i);\n",
     "w.c:9:17: warning: format '%d' expects a matching 'int' argument [-Wformat=]\n"
     "w.c:10:12: warning: too many arguments for format [-Wformat-extra-args]\n"
     "w.c:11:14: warning: field width specifier '*' expects argument of type 'int', "
     "but argument 2 has type 'long int' [-Wformat=]\n"
     "w.c:11:19: warning: field precision specifier '.*' expects argument of type 'int', "
     "but argument 4 has type 'double' [-Wformat=]\n"
     "w.c:12:14: warning: field width specifier '*' expects a matching 'int' argument [-Wformat=]\n"
     "w.c:12:15: warning: format '%d' expects a matching 'int' argument [-Wformat=]\n"
     "w.c:13:33: warning: format '%lu' expects a matching 'long unsigned int' argument [-Wformat=]\n"
     "w.c:14:21: warning: too many arguments for format [-Wformat-extra-args]\n"
     "w.c:15:16: warning: format '%n' expects a matching 'int *' argument [-Wformat=]\n"},
    {"unknown conversions and directives the format ends inside",
     "    printf(\"%y %s\\n\", i, s);\n"
     "    printf(\"%\");\n"
     "    printf(\"%5\");\n"
     "    printf(\"%j\\n\", i);\n"
     "    printf(\"\");\n"
     "    printf(\"a\\0%d\", i);\n"
     "    scanf(\"%[ab\", s);\n"
     "    printf(\"%5% %d\\n\", i);\n",
     "w.c:9:12: warning: too many arguments for format [-Wformat-extra-args]\n"
     "w.c:9:14: warning: unknown conversion type character 'y' in format [-Wformat=]\n"
     "w.c:9:17: warning: format '%s' expects argument of type 'char *', but argument 2 has type 'int' [-Wformat=]\n"
     "w.c:10:13: warning: spurious trailing '%' in format [-Wformat=]\n"
     "w.c:11:14: warning: conversion lacks type at end of format [-Wformat=]\n"
     "w.c:12:12: warning: too many arguments for format [-Wformat-extra-args]\n"
     "w.c:12:15: warning: unknown conversion type character '\\x0a' in format [-Wformat=]\n"
     "w.c:13:12: warning: zero-length gnu_printf format string [-Wformat-zero-length]\n"
     "w.c:14:12: warning: too many arguments for format [-Wformat-extra-args]\n"
     "w.c:14:14: warning: embedded '\\0' in format [-Wformat-contains-nul]\n"
     "w.c:15:15: warning: no closing ']' for '%[' format [-Wformat=]\n"
     "w.c:16:14: warning: conversion lacks type at end of format [-Wformat=]\n"
     "w.c:16:16: warning: conversion lacks type at end of format [-Wformat=]\n"},
    {"flags, widths, precisions and length modifiers a conversion does not take",
     "    printf(\"%#d %+u %0s %.3c\\n\", i, u, s, i);\n"
     "    printf(\"%-05d % +d %05.2x\\n\", i, i, u);\n"
     "    printf(\"%--d %hf %Ls %lp\\n\", i, d, s, vp);\n"
     "    printf(\"%5n\\n\", &i);\n"
     "    scanf(\"%0d %5n\", &i, &i);\n",
     "w.c:9:15: warning: '#' flag used with '%d' gnu_printf format [-Wformat=]\n"
     "w.c:9:19: warning: '+' flag used with '%u' gnu_printf format [-Wformat=]\n"
     "w.c:9:23: warning: '0' flag used with '%s' gnu_printf format [-Wformat=]\n"
     "w.c:9:28: warning: precision used with '%c' gnu_printf format [-Wformat=]\n"
     "w.c:10:12: warning: '0' flag ignored with '-' flag in gnu_printf format [-Wformat=]\n"
     "w.c:10:12: warning: ' ' flag ignored with '+' flag in gnu_printf format [-Wformat=]\n"
     "w.c:10:12: warning: '0' flag ignored with precision and '%x' gnu_printf format [-Wformat=]\n"
     "w.c:11:15: warning: repeated '-' flag in format [-Wformat=]\n"
     "w.c:11:20: warning: use of 'h' length modifier with 'f' type character "
     "has either no effect or undefined behavior [-Wformat=]\n"
     "w.c:11:24: warning: use of 'L' length modifier with 's' type character "
     "has either no effect or undefined behavior [-Wformat=]\n"
     "w.c:11:28: warning: use of 'l' length modifier with 'p' type character "
     "has either no effect or undefined behavior [-Wformat=]\n"
     "w.c:12:15: warning: field width used with '%n' gnu_printf format [-Wformat=]\n"
     "w.c:13:11: warning: zero width in gnu_scanf format [-Wformat=]\n"
     "w.c:13:18: warning: field width used with '%n' gnu_scanf format [-Wformat=]\n"},
    {"places after escapes, in a joined literal's later piece, and on the call's next line",
     "    printf(\"\\t\\x41\\101%s\\n\", i);\n"
     "    printf(\"%d\" \"%s\\n\", i, i);\n"
     "    printf(\n"
     "        \"%s\\n\", i);\n"
     "    printf(\"%s\", \"%d\\n\", i);\n",
     "w.c:9:24: warning: format '%s' expects argument of type 'char *', but argument 2 has type 'int' [-Wformat=]\n"
     "w.c:10:12: warning: format '%s' expects argument of type 'char *', but argument 3 has type 'int' [-Wformat=]\n"
     "w.c:12:11: warning: format '%s' expects argument of type 'char *', but argument 2 has type 'int' [-Wformat=]\n"
     "w.c:13:12: warning: too many arguments for format [-Wformat-extra-args]\n"},
    {"correct calls: each conversion given its own type, '%%', '*', '%n', '%p', sizeof, formats not literals",
     "    long double ld = 1;\n"
     "    printf(\"%d %i %u %x %X %o %c %s %p %% %f %e %g %a %ld %lu %lx\\n\",\n"
     "           i, i, u, u, u, u, c, s, vp, d, d, f, d, l, ul, ul);\n"
     "    printf(\"%zu %zd %td %jd %hhd %hd %lf %Lf %c %d %u\\n\",\n"
     "           sizeof i, sizeof i, pa - pa, l, c, sh, d, ld, c, sh, c);\n"
     "    printf(\"%*d %.*s %-5s %+.3e %#x %#o %08.3f % d %'d %5.2s %-*.*s|\\n\",\n"
     "           3, i, 2, s, s, d, u, u, d, i, i, s, 4, 1, s);\n"
     "    printf(\"%n%p %p %p %p\\n\", &i, vp, s, pp, main);\n"
     "    scanf(\"%d %ld %lf %f %s %c %[^\\n] %*d %5s %hhd %n %p %u %lu %%\",\n"
     "          &i, &l, &d, &f, s, &c, s, s, &c, &i, &vp, &u, &ul);\n"
     "    fprintf(stdout, \"%s=%d\\n\", \"k\", 1);\n"
     "    sprintf(s, \"%ld\", l);\n"
     "    sscanf(\"5\", \"%d\", &i);\n"
     "    printf(s);\n"
     "    printf(\"%1$d %2$s\\n\", i, s);\n"
     "    printf(\"no conversions\\n\");\n",
     ""},
};

// The format warnings among a compiler's messages, by line and column (gcc
// gives a call's "too many arguments" after its other lines; sqcc gives
// every message in source order).
std::string format_warnings(const std::string& messages) {
    // Each message is keyed by row, column and arrival index. Sorting puts the messages in source
    // order, and the unique index keeps the arrival order among messages at one place (the three
    // at 10:12 in the flags case), so the text itself never decides the order.
    std::vector<std::tuple<int, int, std::size_t, std::string>> found;
    std::istringstream in(messages);
    for (std::string line; std::getline(in, line);) {
        // Only lines tagged with one of the four format options count. Other diagnostics, and the
        // source and caret lines gcc prints under a warning, carry none of these tags and are
        // dropped.
        bool is_format = false;
        for (const char* option : {"[-Wformat=]", "[-Wformat-extra-args]", "[-Wformat-zero-length]",
                                   "[-Wformat-contains-nul]"})
            if (line.find(option) != std::string::npos) is_format = true;
        if (!is_format) continue;
        int row = 0, column = 0;
        // A kept line that does not start with "w.c:row:col:" leaves both numbers at 0, so it
        // sorts ahead of every located message.
        std::sscanf(line.c_str(), "w.c:%d:%d:", &row, &column);
        // found.size() before the insertion is the arrival index: 0 for the first kept line, 1 for
        // the next, and so on.
        found.emplace_back(row, column, found.size(), line);
    }
    // For example, gcc's "9:12 too many arguments" arrives after its 9:14 and 9:17 lines, but it
    // sorts ahead of them because column 12 is less than 14, which is the order the table writes.
    std::sort(found.begin(), found.end());
    std::string out;
    // Every kept line gets back its newline, so the result compares directly with a table string;
    // input with no format warnings gives "".
    for (const auto& f : found) out += std::get<3>(f) + "\n";
    return out;
}

// gcc is held to the table as well as sqcc, so a wrong expected line shows up as a gcc failure
// rather than as a sqcc fault. EXPECT rather than ASSERT reports every case in one run.
TEST(FormatWarnings, MatchGccsLineForLine) {
    for (const FormatCase& c : format_cases) {
        // A fresh directory per case, so no earlier case's w.c, w.o or w.bin remains.
        TempDir dir("sqcc-format");
        // The return and closing brace finish the main that the prelude opens, so w.c is a
        // complete program.
        write_file(dir / "w.c", std::string(prelude) + c.body + "    return 0;\n}\n");
        // LC_ALL=C keeps gcc's messages in English with plain ASCII quotes, as the table writes
        // them. Only the "-c" compile is needed, since warnings come from compiling.
        system_test::ShellOutcome gcc = shell(dir, "LC_ALL=C gcc -Wall -c w.c -o w.o");
        EXPECT_EQ(format_warnings(gcc.err), c.warnings) << "gcc, " << c.what;
        // SQCC_PATH is joined to the command by string-literal concatenation and single-quoted for
        // the shell. sqcc builds a full program here, not just an object.
        system_test::ShellOutcome sqcc = shell(dir, "'" SQCC_PATH "' w.c -o w.bin");
        // Format warnings must not stop the build; the whole of stderr is printed if it fails.
        EXPECT_EQ(sqcc.status, 0) << c.what << "\n" << sqcc.err;
        EXPECT_EQ(format_warnings(sqcc.err), c.warnings) << c.what;
    }
}

// The C library's scanf takes w16 and w32 (its <inttypes.h> SCN macros for
// the 16- and 32-bit types, narrower than int here), which gcc does not
// know: they want pointers to exactly those types.
TEST(FormatWarnings, ExactWidthScanfLengthsWantTheirTypes) {
    // Only sqcc is run, and the expected lines are written out here.
    TempDir dir("sqcc-format");
    write_file(dir / "w.c", "#include <inttypes.h>\n"
                            "#include <stdio.h>\n"
                            "int main(void) {\n"
                            "    int16_t a; uint32_t b; int i;\n"
                            "    sscanf(\"1 2 3\", \"%\" SCNd16 \" %\" SCNu32 \" %w16d\", &a, &b, &i);\n"
                            "    sscanf(\"1 2\", \"%w32x %w16u %w8d\", &a, &b, &i);\n"
                            "    return a + b + i;\n"
                            "}\n");
    system_test::ShellOutcome sqcc = shell(dir, "'" SQCC_PATH "' w.c -o w.bin");
    EXPECT_EQ(sqcc.status, 0) << sqcc.err;
    EXPECT_EQ(format_warnings(sqcc.err),
              "w.c:5:21: warning: format '%w16d' expects argument of type 'int16_t *', "
              "but argument 5 has type 'int *' [-Wformat=]\n"
              "w.c:6:24: warning: format '%w32x' expects argument of type 'uint32_t *', "
              "but argument 3 has type 'short int *' [-Wformat=]\n"
              "w.c:6:30: warning: format '%w16u' expects argument of type 'uint16_t *', "
              "but argument 4 has type 'unsigned int *' [-Wformat=]\n"
              "w.c:6:35: warning: format '%w8d' expects argument of type 'signed char *', "
              "but argument 5 has type 'int *' [-Wformat=]\n");
}

}  // namespace
