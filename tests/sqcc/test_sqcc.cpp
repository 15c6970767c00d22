// sqcc against the host's gcc: each program in tests/sqcc/programs is built
// by both, run natively and under sqrun, and must print the same and end
// with the same status. Bad programs give their exact error line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

namespace {

using system_test::read_file;
using system_test::TempDir;
using system_test::write_file;

using Outcome = system_test::ShellOutcome;
using system_test::shell;

const char* const programs[] = {"operators", "pointers", "structs", "recursion", "control", "globals", "library", "types", "indirect", "edges", "comparisons", "live_across_calls", "constant_factors", "routines",
                                "preprocessor"};

class SameAsGcc : public testing::TestWithParam<const char*> {};

TEST_P(SameAsGcc, PrintsAndExitsAlike) {
    TempDir dir("sqcc-test");
    std::string source = std::string(SQCC_PROGRAMS_DIR) + "/" + GetParam() + ".c";
    Outcome built = shell(dir, "gcc -w -DSQ_DEFINED=5 -o native '" + source + "'");
    ASSERT_EQ(built.status, 0) << built.err;
    Outcome native = shell(dir, "./native");

    Outcome compiled = shell(dir, "'" SQCC_PATH "' -DSQ_DEFINED=5 -o prog.bin '" + source + "'");
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_NE(read_file(dir / "prog.sym").find(" main\n"), std::string::npos);
    Outcome guest = shell(dir, "'" SQRUN_PATH "' --timeout 60 prog.bin");
    EXPECT_EQ(guest.out, native.out);
    EXPECT_EQ(guest.status, native.status) << guest.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, SameAsGcc, testing::ValuesIn(programs));

TEST(Sqcc, SqrunCompilesAndRunsCInOneStep) {
    TempDir dir("sqcc-test");
    write_file(dir / "p.c", "#include <stdio.h>\nint main(void) { puts(\"one step\"); return 7; }\n");
    Outcome r = shell(dir, "'" SQRUN_PATH "' p.c");
    EXPECT_EQ(r.out, "one step\n");
    EXPECT_EQ(r.status, 7);
}

TEST(Sqcc, FailedAssertionEndsWith134) {
    TempDir dir("sqcc-test");
    write_file(dir / "a.c", "#include <assert.h>\nint main(void) { long x = 2; assert(x == 3); return 0; }\n");
    Outcome r = shell(dir, "'" SQRUN_PATH "' a.c");
    EXPECT_EQ(r.status, 134);
    EXPECT_EQ(r.out, "Assertion failed: x == 3, file a.c, line 2\n");
}

TEST(Sqcc, MachineHeaderNamesTheMemoryMap) {
    TempDir dir("sqcc-test");
    write_file(dir / "m.c",
               "#include <machine.h>\n#include <stdio.h>\n"
               "int main(void) {\n"
               "    printf(\"%ld %lx %lx\\n\", machine_word(startup_constant_word), core_state_word(1), frame_word);\n"
               "    return escape_key_code;\n}\n");
    Outcome r = shell(dir, "'" SQRUN_PATH "' m.c");
    EXPECT_EQ(r.out, "20000 13ee0010 13ffefa0\n") << r.err;
    EXPECT_EQ(r.status, 27);
}

struct BadProgram {
    const char* source;
    const char* error;  // the first line of standard error
};

const BadProgram bad_programs[] = {
    {"int main(void) { return x; }\n", "bad.c:1:25: error: 'x' undeclared"},
    {"int main(void) {\n  int a = 1\n  return a;\n}\n", "bad.c:2:12: error: expected ';' before 'return'"},
    {"int f(int a, int b);\nint main(void) { return f(1); }\n", "bad.c:2:25: error: too few arguments to function 'f'"},
    {"int main(void) { int a; return *a; }\n", "bad.c:1:32: error: invalid type argument of unary '*' (have 'long')"},
    {"int main(void) { 3 = 4; return 0; }\n", "bad.c:1:20: error: lvalue required as left operand of assignment"},
    {"int main(void) { float f; return 0; }\n", "bad.c:1:18: error: floating point is not supported"},
    {"union u { int a; };\nint main(void) { return 0; }\n", "bad.c:1:1: error: unions are not supported"},
    {"int main(void) { goto end; end: return 0; }\n", "bad.c:1:18: error: 'goto' is not supported"},
    {"int g(void);\nint main(void) { return g(); }\n", "bad.c:2:25: error: undefined reference to 'g'"},
    {"struct s { int a; };\nint main(void) { struct s v; return v.b; }\n",
     "bad.c:2:39: error: 'struct s' has no member named 'b'"},
    {"int main(void) { return 1 +; }\n", "bad.c:1:28: error: expected expression before ';'"},
};

TEST(Sqcc, ReportsMistakesAtTheirPlace) {
    for (const BadProgram& bad : bad_programs) {
        TempDir dir("sqcc-test");
        write_file(dir / "bad.c", bad.source);
        Outcome r = shell(dir, "'" SQCC_PATH "' bad.c");
        EXPECT_EQ(r.status, 1) << bad.source;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), bad.error) << bad.source;
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin"));
    }
}

}  // namespace
