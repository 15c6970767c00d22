// sqrun --check on C programs that store or jump where no correct program
// does, and on correct ones (which must run as without it); the profile's
// call graph and its counts by C line on a program whose counts follow
// from its structure.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sqrun_process.h"
#include "tests/support/temp_dir.h"

namespace system_test {
namespace {

SqrunResult run_sqrun(const TempDir& dir, std::vector<std::string> args) {
    return run_sqrun_at(SQRUN_PATH, dir, std::move(args));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Fault {
    const char* name;
    const char* source;
    const char* out;          // what the program printed before the fault
    const char* report;       // the report's first line, a regular expression
    const char* innermost;    // the backtrace's first frame, a regular expression
    std::size_t frames;
};

TEST(SqrunCheck, StopsOnWildStoresAndJumpsWithABacktrace) {
    const Fault faults[] = {
        {"null.c",
         "#include <stdio.h>\nint *p;\nvoid put(int *q, int v) { *q = v; }\n"
         "int main(void) { printf(\"before\\n\"); put(p, 5); printf(\"after\\n\"); return 0; }\n",
         "before\n", R"(sqrun: store through a null pointer at 0x0 by put\+\d+ \(null\.c:3\))",
         R"(#0  0x[0-9a-f]{16} in put \(q=0x0, v=5\) at null\.c:3)", 2},
        // A byte through a null pointer, in the C library: its word is at -7.
        {"null_byte.c", "#include <string.h>\nchar *p;\nint main(void) { memset(p + 3, 1, 4); return 0; }\n", "",
         R"(sqrun: store through a null pointer at 0x3 by memset\+\d+)", R"(#0  0x[0-9a-f]{16} in memset\+\d+ \(\))", 2},
        {"code.c",
         "#include <stdio.h>\nint victim(int x) { return x + 1; }\n"
         "int main(void) {\n    long *w = (long *)victim;\n    *w = 0;\n    printf(\"%d\\n\", victim(1));\n}\n",
         "", R"(sqrun: store into code at 0x[0-9a-f]+ by main\+\d+ \(code\.c:5\))",
         R"(#0  0x[0-9a-f]{16} in main \(\) at code\.c:5)", 1},
        {"wild.c",
         "#include <stdio.h>\n#include <stdint.h>\nint call(int (*f)(int)) { return f(3); }\n"
         "int main(void) {\n    printf(\"go\\n\");\n    return call((int (*)(int))(uintptr_t)0x12345678);\n}\n",
         "go\n", R"(sqrun: jump outside the code at 0x12345678 by call\+\d+ \(wild\.c:3\))",
         R"(#0  0x[0-9a-f]{16} in call \(f=0x12345678\) at wild\.c:3)", 2},
        {"heap.c", "#include <stdlib.h>\nint main(void) {\n    char *q = malloc(16);\n    q[100000] = 1;\n}\n", "",
         R"(sqrun: store outside the program's memory at 0x[0-9a-f]+ by main\+\d+ \(heap\.c:4\))",
         R"(#0  0x[0-9a-f]{16} in main \(\) at heap\.c:4)", 1},
        {"far.c", "int main(void) {\n    *(long *)0x18000000 = 1;\n}\n", "",
         R"(sqrun: store outside the program's memory at 0x18000000 by main(\+\d+)? \(far\.c:2\))",
         R"(#0  (0x[0-9a-f]{16} in )?main \(\) at far\.c:2)", 1},
    };
    TempDir dir;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        write_file(dir / f.name, f.source);
        SqrunResult r = run_sqrun(dir, {"--check", f.name});
        EXPECT_EQ(r.status, 139);
        EXPECT_EQ(r.out, f.out);
        std::vector<std::string> err = lines_of(r.err);
        ASSERT_EQ(err.size(), 1 + f.frames) << r.err;
        EXPECT_TRUE(std::regex_match(err[0], std::regex(f.report))) << err[0];
        EXPECT_TRUE(std::regex_match(err[1], std::regex(f.innermost))) << err[1];
        EXPECT_TRUE(std::regex_match(err.back(), std::regex(R"(#\d+  (0x[0-9a-f]{16} in )?main \(\) at .*)"))) << err.back();
        // Without the check the same program goes on (or fails otherwise).
        EXPECT_NE(run_sqrun(dir, {"--max-instructions", "200000000", f.name}).status, 139);
    }
}

// Programs of sqcc's tests with the heap, files, recursion, setjmp and
// longjmp, variadic functions, floating point and variable-length arrays
// on the stack: the same output and status with and without the check,
// and no report.
TEST(SqrunCheck, CorrectProgramsRunUnchanged) {
    const std::filesystem::path programs =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "sqcc" / "programs";
    TempDir dir;
    for (const char* name :
         {"library", "files", "recursion", "setjmp_longjmp", "live_across_calls", "floating_point", "variable_length_arrays"}) {
        SCOPED_TRACE(name);
        const std::string source = (programs / (std::string(name) + ".c")).string();
        SqrunResult plain = run_sqrun(dir, {source});
        SqrunResult checked = run_sqrun(dir, {"--check", source});
        EXPECT_EQ(checked.status, plain.status);
        EXPECT_EQ(checked.out, plain.out);
        EXPECT_EQ(checked.err.find("sqrun:"), std::string::npos) << checked.err;
    }
}

// leaf is called 10 times from main and 5 from twice; depth once from main
// and 4 times from itself.
constexpr char graph_program[] = R"(#include <stdio.h>

int total;

int leaf(int x) {
    total += x;
    return x * 3;
}

int twice(int n) {
    int s = 0;
    for (int i = 0; i < 5; ++i)
        s += leaf(i);
    return s + n;
}

int depth(int n) {
    if (n == 0)
        return 0;
    return 1 + depth(n - 1);
}

int main(void) {
    int s = 0;
    for (int i = 0; i < 10; ++i)
        s += leaf(i);
    s += twice(2);
    s += depth(4);
    printf("%d %d\n", s, total);
    return 0;
}
)";

// A row of the call graph: its columns after the index (or the blank
// ones) and the name.
struct GraphLine {
    bool primary = false;
    std::string self, total, called, name;
};

std::vector<std::vector<GraphLine>> graph_entries(const std::string& err) {
    std::vector<std::vector<GraphLine>> entries(1);
    bool in_graph = false;
    for (const std::string& line : lines_of(err)) {
        if (line.starts_with("index")) in_graph = true;
        else if (line.empty() || line.starts_with("Profile by line")) in_graph = false;
        else if (in_graph && line.starts_with("-----")) entries.emplace_back();
        else if (in_graph) {
            std::istringstream in(line);
            GraphLine g;
            g.primary = line[0] == '[';
            std::string index, percent;
            if (g.primary) in >> index >> percent >> g.self >> g.total >> g.called;
            else if (line.substr(0, 50).find_first_not_of(' ') == std::string::npos) in >> g.called;
            else in >> g.total >> g.called;
            std::getline(in >> std::ws, g.name);
            g.name = g.name.substr(0, g.name.find(" ["));
            entries.back().push_back(g);
        }
    }
    entries.pop_back();
    return entries;
}

const std::vector<GraphLine>* entry_of(const std::vector<std::vector<GraphLine>>& entries, const std::string& name) {
    for (const auto& e : entries)
        for (const GraphLine& g : e)
            if (g.primary && g.name == name) return &e;
    return nullptr;
}

TEST(SqrunProfile, CallGraphAndLinesOfACProgram) {
    TempDir dir;
    write_file(dir / "graph.c", graph_program);
    SqrunResult r = run_sqrun(dir, {"--profile-lines", "graph.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "171 55\n");
    // The flat table folds a routine's inner labels into it.
    std::string flat = r.err.substr(0, r.err.find("Call graph"));
    EXPECT_EQ(flat.find('@'), std::string::npos) << flat;

    auto entries = graph_entries(r.err);
    const auto* leaf = entry_of(entries, "leaf");
    ASSERT_NE(leaf, nullptr) << r.err;
    // Callers, leaf itself: the calls exact, and its instructions (it calls
    // nothing) split between the callers in proportion.
    ASSERT_EQ(leaf->size(), 3u);
    EXPECT_EQ((*leaf)[0].name, "main");
    EXPECT_EQ((*leaf)[0].called, "10/15");
    EXPECT_EQ((*leaf)[1].name, "twice");
    EXPECT_EQ((*leaf)[1].called, "5/15");
    const GraphLine& itself = (*leaf)[2];
    EXPECT_EQ(itself.called, "15");
    EXPECT_EQ(itself.self, itself.total);
    const std::uint64_t per_call = std::stoull(itself.total) / 15;
    EXPECT_EQ(std::stoull(itself.total), 15 * per_call);
    EXPECT_EQ(std::stoull((*leaf)[0].total), 10 * per_call);
    EXPECT_EQ(std::stoull((*leaf)[1].total), 5 * per_call);

    // twice: called once; its total is its own and leaf's 5 calls.
    const auto* twice = entry_of(entries, "twice");
    ASSERT_NE(twice, nullptr);
    const GraphLine& t = (*twice)[1];
    EXPECT_EQ((*twice)[0].called, "1/1");
    EXPECT_EQ(t.called, "1");
    EXPECT_EQ(std::stoull(t.total), std::stoull(t.self) + 5 * per_call);
    EXPECT_EQ((*twice)[2].name, "leaf");
    EXPECT_EQ((*twice)[2].called, "5/15");

    // depth: once from main, 4 times from itself; its total once per stack
    // (the outermost call's), which is all it ran.
    const auto* depth = entry_of(entries, "depth");
    ASSERT_NE(depth, nullptr);
    std::vector<std::string> shape;
    for (const GraphLine& g : *depth) shape.push_back(g.name + " " + g.called);
    EXPECT_EQ(shape, (std::vector<std::string>{"main 1/1", "depth 4", "depth 1+4", "depth 4"}));
    EXPECT_EQ((*depth)[2].self, (*depth)[2].total);

    // main: called once, by the start-up code.
    const auto* main_entry = entry_of(entries, "main");
    ASSERT_NE(main_entry, nullptr);
    for (const GraphLine& g : *main_entry) {
        if (g.primary) {
            EXPECT_EQ(g.called, "1");
        }
    }

    // By line: the loop bodies' counts are multiples of their iterations,
    // and the text is shown.
    std::map<std::string, std::uint64_t> by_line;
    std::string no_line;
    bool in_lines = false;
    std::uint64_t last = ~std::uint64_t{0};
    for (const std::string& line : lines_of(r.err)) {
        if (line.starts_with("Profile by line")) in_lines = true;
        if (!in_lines || line.find("graph.c:") == std::string::npos) continue;
        std::istringstream in(line);
        std::string percent, place;
        std::uint64_t n;
        in >> percent >> n >> place;
        EXPECT_LE(n, last) << "hottest first";
        last = n;
        by_line[place] = n;
        if (place == "graph.c:6") {
            EXPECT_NE(line.find("graph.c:6  total += x;"), std::string::npos) << line;
        }
    }
    ASSERT_TRUE(by_line.count("graph.c:6") && by_line.count("graph.c:13") && by_line.count("graph.c:26") &&
                by_line.count("graph.c:20"))
        << r.err;
    EXPECT_EQ(by_line["graph.c:6"] % 15, 0u);
    EXPECT_EQ(by_line["graph.c:13"] % 5, 0u);
    EXPECT_EQ(by_line["graph.c:26"] % 10, 0u);
    EXPECT_EQ(by_line["graph.c:20"] % 4, 0u);
    EXPECT_NE(r.err.find("(no line)"), std::string::npos);
}

}  // namespace
}  // namespace system_test
