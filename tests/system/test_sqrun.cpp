// sqrun started as a user starts it, on sources in temporary directories.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/sqrun_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windowed_engine.h"

namespace system_test {
namespace {

SqrunResult run_sqrun(const TempDir& dir, std::vector<std::string> args) {
    return run_sqrun_at(SQRUN_PATH, dir, std::move(args));
}

struct ConsoleCase {
    const char* name;
    const char* body;  // after `.include "std.sq"`, before the library's words
    const char* output;
    int status;
    // Cores print at once: each request arrives whole and in its core's
    // order, but the cores' requests interleave, so the output's lines are
    // compared grouped by their first byte (each core's own letter).
    bool cores_interleave;
};

const ConsoleCase console_cases[] = {
    {"putchar", "putchar =65\n putchar =0x142\n putchar byte\n power_off\n", "ABz", 0, false},
    {"print_string", "print_string text\n print_string empty\n exit =0\n", "two\nlines\n", 0, false},
    {"exit3", "putchar =49\n exit =3\n", "1", 3, false},
    {"exit255", "exit =255\n", "", 255, false},
    {"exit_low_bits", "exit =0x201\n", "", 1, false},
    {"power_off", "power_off\n", "", 0, false},
    {"second_core",
     // Both cores print at once, counting their rounds down without the
     // library's scratch words (the loop macros use them); core 0 then
     // waits for core 1's done and exits.
     "core_start 1, second\n"
     "zero: print_string a1\n print_string a2\n"
     " subleq =1, left0, wait\n jump zero\n"
     "wait: subleq seen, seen\n subleq done, seen, wait\n exit =7\n"
     "second: print_string b1\n print_string b2\n"
     " subleq =1, left, second_done\n jump second\n"
     "second_done: set done, -1\n halt\n",
     "a1\na2\na1\na2\na1\na2\na1\na2\na1\na2\n"
     "b1\nb2\nb1\nb2\nb1\nb2\nb1\nb2\nb1\nb2\n",
     7, true},
};

// The lines of out, stably grouped by their first byte.
std::string grouped_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = std::min(out.find('\n', at), out.size() - 1) + 1;
        lines.push_back(out.substr(at, end - at));
        at = end;
    }
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
    std::string grouped;
    for (const std::string& line : lines) grouped += line;
    return grouped;
}

class SqrunConsole : public testing::TestWithParam<ConsoleCase> {};

TEST_P(SqrunConsole, PrintsAndExits) {
    TempDir dir("sqrun-test");
    std::string source = std::string(".include \"std.sq\"\nstart:\n ") + GetParam().body +
                         " std_data 0x100000\n"
                         "text: .asciz \"two\\nlines\\n\"\nempty: .asciz \"\"\n"
                         "a1: .asciz \"a1\\n\"\na2: .asciz \"a2\\n\"\n"
                         "b1: .asciz \"b1\\n\"\nb2: .asciz \"b2\\n\"\n"
                         "byte: .word 0x17A\nleft: .word 5\nleft0: .word 5\ndone: .word 0\nseen: .word 0\n";
    write_file(dir / "prog.sq", source);
    for (const char* engine : {"--engine=engine64", "--engine=engine"}) {
        SqrunResult r = run_sqrun(dir, {engine, "prog.sq"});
        EXPECT_EQ(GetParam().cores_interleave ? grouped_lines(r.out) : r.out, GetParam().output) << engine;
        EXPECT_EQ(r.status, GetParam().status) << engine << "\n" << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SqrunConsole, testing::ValuesIn(console_cases),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr char endless_loop[] =
    ".include \"std.sq\"\nstart:\n set n, 1\nspin:\n inc n\n jump spin\n std_data 0x100000\nn: .word 0\n";

TEST(Sqrun, LimitsEndAnEndlessLoopNamingThePc) {
    TempDir dir("sqrun-test");
    write_file(dir / "loop.sq", endless_loop);
    SqrunResult timed = run_sqrun(dir, {"--timeout", "0.5", "loop.sq"});
    EXPECT_EQ(timed.status, 124);
    EXPECT_NE(timed.err.find("(--timeout): core 0 at spin"), std::string::npos) << timed.err;

    // Two set instructions, then inc at spin and jump at spin+24 in turn.
    for (const char* engine : {"--engine=engine64", "--engine=engine"}) {
        SqrunResult odd = run_sqrun(dir, {engine, "--max-instructions=1001", "loop.sq"});
        EXPECT_EQ(odd.status, 124);
        EXPECT_EQ(odd.err, "sqrun: stopped after 1001 instructions (--max-instructions): core 0 at spin+24\n");
        SqrunResult even = run_sqrun(dir, {engine, "--max-instructions", "100000", "loop.sq"});
        EXPECT_EQ(even.err, "sqrun: stopped after 100000 instructions (--max-instructions): core 0 at spin\n");
    }
}

TEST(Sqrun, SymbolFileBesideTheImageNamesThePc) {
    TempDir dir("sqrun-test");
    write_file(dir / "loop.sq", endless_loop);
    ASSERT_EQ(std::system((std::string(SQASM_PATH) + " " + (dir / "loop.sq").string() + " -o " +
                           (dir / "loop.bin").string() + " -s " + (dir / "loop.sym").string())
                              .c_str()),
              0);
    SqrunResult r = run_sqrun(dir, {"--max-instructions", "4", "loop.bin"});
    EXPECT_EQ(r.err, "sqrun: stopped after 4 instructions (--max-instructions): core 0 at spin\n");
}

TEST(Sqrun, RunDirectoryHoldsTheImageAndGoesUnlessKept) {
    TempDir dir("sqrun-test");
    write_file(dir / "prog.sq", ".include \"std.sq\"\nstart:\n power_off\n std_data 0x100000\n");
    SqrunResult r = run_sqrun(dir, {"--dir", "run", "prog.sq"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(read_file(dir / "run/disk0.bin").empty());

    // A fresh run directory under TMPDIR: removed, or kept with --keep.
    std::filesystem::create_directory(dir / "tmp");
    ASSERT_EQ(setenv("TMPDIR", (dir / "tmp").c_str(), 1), 0);
    SqrunResult removed = run_sqrun(dir, {"prog.sq"});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << removed.err;
    SqrunResult kept = run_sqrun(dir, {"--keep", "prog.sq"});
    unsetenv("TMPDIR");
    EXPECT_NE(kept.err.find("sqrun: run directory kept: " + (dir / "tmp").string()), std::string::npos) << kept.err;
    EXPECT_FALSE(std::filesystem::is_empty(dir / "tmp"));
}

TEST(Sqrun, BadInputGivesOneLineAndAFailingStatus) {
    TempDir dir("sqrun-test");
    write_file(dir / "bad.sq", "start:\n subleq nowhere, 0\n");
    write_file(dir / "ok.sq", endless_loop);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"missing.bin"}, "sqrun: cannot read missing.bin: No such file or directory\n"},
        {{"."}, "sqrun: cannot read .: not a regular file\n"},
        {{"bad.sq"}, "bad.sq:2: "},
        {{"--max-instructions", "0", "ok.sq"}, "sqrun: --max-instructions needs a whole number of at least 1"},
        {{"--max-instructions", "-5", "ok.sq"}, "sqrun: --max-instructions needs"},
        {{"--timeout", "soon", "ok.sq"}, "sqrun: --timeout needs"},
        {{"--frobnicate", "ok.sq"}, "sqrun: unknown option '--frobnicate'"},
        {{"--engine=engine32", "ok.sq"}, "sqrun: unknown engine 'engine32'"},
        {{}, "sqrun: no program given"},
        {{"--window", "ok.sq"}, "sqrun: --window: no display (DISPLAY is not set)"},
        {{"--input", "missing.txt", "ok.sq"}, "sqrun: cannot read missing.txt: No such file or directory"},
        {{"ok.sq", "--input"}, "sqrun: --input needs a file"},
    };
    for (const Case& c : cases) {
        SqrunResult r = run_sqrun(dir, c.args);
        EXPECT_GT(r.status, 0) << c.message;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Reads its input twice and prints both reads: the second, at the end of
// the input, reads nothing. The status is the first read's count.
constexpr char input_program[] = R"(.include "std.sq"
start:
    read_input first, n
    print_string first
    read_input second, m
    print_string second
    exit n
    std_data 0x100000
n: .word 0
m: .word 0
first: .space 300
second: .space 300
)";

TEST(Sqrun, ProgramsReadStandardInputOrTheInputFile) {
    TempDir dir("sqrun-test");
    write_file(dir / "cat.sq", input_program);
    write_file(dir / "in.txt", "hello\nworld\n");
    struct Case {
        std::vector<std::string> args;
        std::string stdin_file;
        std::string out;
        int status;
    };
    const Case cases[] = {
        {{"cat.sq"}, "in.txt", "hello\nworld\n", 12},
        {{"--engine=engine", "cat.sq"}, "in.txt", "hello\nworld\n", 12},
        {{"cat.sq"}, "", "", 0},  // /dev/null: at its end at once
        {{"--input", "in.txt", "cat.sq"}, "", "hello\nworld\n", 12},
        // The debugger reads its commands from standard input: the program
        // gets none of it, only an --input file.
        {{"--batch", "-ex", "run", "cat.sq"}, "in.txt", "", 0},
        {{"--batch", "-ex", "run", "--input", "in.txt", "cat.sq"}, "", "hello\nworld\n", 12},
    };
    for (const Case& c : cases) {
        SqrunResult r = run_sqrun_at(SQRUN_PATH, dir, c.args, c.stdin_file.empty() ? "" : (dir / c.stdin_file).string());
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args.size() << r.err;
        EXPECT_EQ(r.status, c.status) << c.args.size() << r.err;
    }
}

// Prints once the window's size is in the screen words and the input thread
// runs, then echoes a key, a click of the left button and the close request,
// and exits. While it waits for the close request it announces frames (the
// video thread reads the request when it redraws) and takes other key codes,
// which would keep the close code out of the key register.
constexpr char window_program[] = R"(.include "std.sq"
start:
    wait_equal screen_width_word, 1024
    wait_equal screen_height_word, 512
    wait_equal mouse_x_word, -0x100000000 ; -1.0: the input thread's first look
    print_string ready
    wait_nonzero key_register_word
    putchar key_register_word
    clear key_register_word
    putchar =10
    wait_equal left_button_word, 1
    print_string clicked
wait_close:
    inc frame_word
    move key_register_word, key ; tested through a copy, never written back
    jeq key, =close_key_code, closing
    jz key, wait_close
    clear key
    clear key_register_word     ; takes any other code (a repeat of the key)
    jump wait_close
closing:
    print_string closed
    exit =6
    std_data 0x100000
ready: .asciz "ready\n"
clicked: .asciz "clicked\n"
closed: .asciz "closed\n"
key: .word 0
)";

TEST(Sqrun, WindowBringsKeysClicksAndTheCloseRequestToTheGuest) {
    WindowedEngine x;
    TempDir dir("sqrun-test");
    write_file(dir / "window.sq", window_program);
    pid_t pid = start_sqrun_at(SQRUN_PATH, dir, {"--window", "window.sq"}, "", x.display_name());
    x.focus_window();
    auto output_is = [&](const std::string& text, std::chrono::milliseconds timeout) {
        return poll_until([&] { return read_file(dir / "stdout") == text; }, timeout);
    };
    EXPECT_TRUE(output_is("ready\n", startup_deadline));
    // A close request overwrites a key code not yet taken, and the test
    // server now and then drops an event: like a user, the test asks again.
    auto until_output = [&](const std::string& text, auto ask) {
        for (int attempt = 0; attempt < 30; ++attempt) {
            ask();
            if (output_is(text, std::chrono::milliseconds(1000))) return true;
        }
        return false;
    };
    // The key is held until the guest has seen it.
    EXPECT_TRUE(until_output("ready\na\n", [&] {
        x.key(x.keycode(XK_a), false);
        x.key(x.keycode(XK_a), true);
    }));
    x.key(x.keycode(XK_a), false);
    x.point_at(10, 10);
    x.button(1, true);
    EXPECT_TRUE(output_is("ready\na\nclicked\n", action_deadline));
    x.button(1, false);
    // As in engine64 the close request reaches the guest as a key code; the
    // run ends when the guest ends it.
    EXPECT_TRUE(until_output("ready\na\nclicked\nclosed\n", [&] { x.request_close(); }));
    SqrunResult r = finish_sqrun(dir, pid);
    EXPECT_EQ(r.out, "ready\na\nclicked\nclosed\n");
    EXPECT_EQ(r.status, 6) << r.err;
}

}  // namespace
}  // namespace system_test
