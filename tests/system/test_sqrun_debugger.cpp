// sqrun's debugger, trace and profile, started as a user starts them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <map>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/reference_executor.h"
#include "tests/support/guest_buffer.h"
#include "tests/support/polling.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/sqrun_process.h"
#include "tests/support/temp_dir.h"

namespace system_test {
namespace {

// Every sqrun test runs the built binary through this helper. The CommandsFromAFile test passes
// its file of typed lines as stdin_file, so that the prompt reads them.
SqrunResult run_sqrun(const TempDir& dir, std::vector<std::string> args, const std::string& stdin_file = "") {
    return run_sqrun_at(SQRUN_PATH, dir, std::move(args), stdin_file);
}

// The value of a symbol in a symbol file as sqasm -s writes it.
std::uint64_t symbol_value(const std::string& symbol_file, const std::string& name) {
    // The text is read as whitespace-separated pairs, value first and name second. The first pair
    // whose name matches wins, and its value is parsed as hex.
    std::istringstream lines(symbol_file);
    std::string value, symbol;
    while (lines >> value >> symbol)
        if (symbol == name) return std::stoull(value, nullptr, 16);
    // A non-fatal failure is used because the function must return a value. The 0 it returns lets
    // the caller go on and report its own mismatch as well.
    ADD_FAILURE() << "no symbol " << name;
    return 0;
}

void assemble(const TempDir& dir, const std::string& name) {
    // Produces name.bin and the name.sym symbol file from name.sq, all inside dir.
    std::string command = std::string(SQASM_PATH) + " " + (dir / (name + ".sq")).string() + " -o " +
                          (dir / (name + ".bin")).string() + " -s " + (dir / (name + ".sym")).string();
    // A fatal assertion inside a void helper only returns from this helper, so a failed assembly
    // still lets the calling test go on.
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Counts down from 5, calling bump each time; bump adds one to total. The
// program prints total as a character and exits with result.
constexpr char counting_program[] = R"(.include "std.sq"
start:
    set counter, 5
loop:
    dec counter
    call bump
    jnz counter, loop
    putchar total
    exit result
bump:
    subleq minus_one, total
    subleq zero, zero, bump_end
bump_end:
    ret
    std_data 0x100000
counter: .word 0
total: .word 64
result: .word 3
spare: .word 7
minus_one: .word -1
zero: .word 0
)";

TEST(SqrunDebugger, BatchSessionStopsStepsAndChangesTheResult) {
    TempDir dir("sqrun-debug");
    write_file(dir / "count.sq", counting_program);
    assemble(dir, "count");
    char bump[32];
    // bump's address is written as 0x-prefixed lowercase hex, the form sqrun echoes when it sets
    // the breakpoint.
    std::snprintf(bump, sizeof bump, "0x%" PRIx64, symbol_value(read_file(dir / "count.sym"), "bump"));

    // counter is decremented before each call. `run` stops at the first entry to bump, with
    // counter 4 and total 64. Each `continue` lets bump add one and stops at the next entry, so
    // after three of them counter is 1 and total is 67. `set var` then puts 9 into result before
    // `exit result` reads it.
    SqrunResult r = run_sqrun(dir, {"count.bin", "-ex", "break bump", "-ex", "run", "-ex", "continue", "-ex",
                                    "continue", "-ex", "continue", "-ex", "print counter", "-ex", "x/4g counter",
                                    "-ex", "set var result = 9", "-ex", "stepi 2", "-ex", "delete", "-ex",
                                    "continue", "--batch"});
    // stepi 2 runs bump's two subleqs: 67 - (-1) = 68 > 0 is not taken, and 0 - 0 = 0 <= 0 is
    // taken. After delete, the last call makes total 69, and putchar prints it as 'E' just ahead
    // of the exit message.
    EXPECT_EQ(r.out, std::string("Breakpoint 1 at bump (") + bump + ")\n" +
                         "Breakpoint 1, core 0 at bump\n"
                         "Breakpoint 1, core 0 at bump\n"
                         "Breakpoint 1, core 0 at bump\n"
                         "Breakpoint 1, core 0 at bump\n"
                         "counter = 1\n"
                         "counter:  0x0000000000000001  1\n"
                         "total:  0x0000000000000043  67\n"
                         "result:  0x0000000000000003  3\n"
                         "spare:  0x0000000000000007  7\n"
                         "core 0 at bump: A=minus_one B=total C=bump+24; B: 67 -> 68; not taken\n"
                         "core 0 at bump+24: A=zero B=zero C=bump_end; B: 0 -> 0; taken\n"
                         "E[program exited with status 9]\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 9);
}

TEST(SqrunDebugger, CommandsFromAFileAndThePromptWithErrorsThatDoNotEndTheSession) {
    TempDir dir("sqrun-debug");
    write_file(dir / "count.sq", counting_program);
    // The comment line and the blank line in the command file must be skipped without an error.
    write_file(dir / "commands", "# set up\nbreak bump\n\nrun\n");
    // Each bad command below gives exactly one stderr line, and the session still reaches quit,
    // which exits with status 0.
    write_file(dir / "typed", "print nosuch\nfrobnicate\nbreak 0x20000000\nx/2q total\ninfo breakpoints\n"
                              "backtrace\nquit\n");
    // sqrun runs the -x file first, stopping at bump, and then reads the typed lines from stdin at
    // the prompt.
    SqrunResult r = run_sqrun(dir, {"-x", "commands", "count.sq"}, (dir / "typed").string());
    EXPECT_EQ(r.err,
              "no symbol 'nosuch'\n"
              "unknown command 'frobnicate' (help lists them)\n"
              "address 0x20000000 is outside guest memory\n"
              "unknown size or format 'q' (x/NFU: N a count, F one of x d u c, U one of b h w g s)\n");
    EXPECT_NE(r.out.find("1    breakpoint  0x"), std::string::npos) << r.out;
    // The first stop is at bump, so the backtrace shows bump called from somewhere after loop.
    EXPECT_NE(r.out.find("bump  (hit 1 time)\n#0  bump\n#1  loop+"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);

    // A missing -x file ends sqrun with status 1.
    SqrunResult missing = run_sqrun(dir, {"-x", "absent", "count.sq"});
    EXPECT_EQ(missing.err, "sqrun: cannot read absent: No such file or directory\n");
    EXPECT_EQ(missing.status, 1);
}

TEST(SqrunDebugger, PromptKeepsHistoryAndCtrlCComesBackToIt) {
    TempDir dir("sqrun-debug");
    write_file(dir / "loop.sq", ".include \"std.sq\"\nstart:\n set n, 1\nspin:\n print_string running\nagain:\n inc n\n"
                                " jump again\n std_data 0x100000\nn: .word 0\nrunning: .asciz \"running\"\n");
    PseudoTerminal terminal;
    pid_t pid = fork();
    if (pid == 0) {
        // A new session with no controlling terminal is needed before TIOCSCTTY can make the
        // pseudo terminal the controlling one. That lets the typed Ctrl-C reach sqrun as SIGINT.
        setsid();
        ioctl(terminal.terminal_fd(), TIOCSCTTY, 0);
        // stdin, stdout and stderr all go to the terminal, as they would in an interactive shell.
        for (int stream = 0; stream < 3; ++stream) dup2(terminal.terminal_fd(), stream);
        // A terminal as a user has it: line editing turns itself off
        // without echo.
        termios modes;
        tcgetattr(0, &modes);
        modes.c_lflag |= ECHO | ICANON;
        tcsetattr(0, TCSANOW, &modes);
        setenv("TERM", "xterm", 1);
        if (chdir(dir.path().c_str()) == 0) execl(SQRUN_PATH, SQRUN_PATH, "--debug", "loop.sq", nullptr);
        // Reached only if chdir or execl fails. _exit keeps the child from running the parent's
        // test code.
        _exit(127);
    }
    terminal.close_terminal_side();
    // Counts occurrences over all output gathered so far, stepping one character at a time, so a
    // second "n = " shows that the recalled command ran again.
    auto shows = [&](const std::string& text, int times = 1) {
        return terminal.wait_for_output(
            [&](const std::string& out) {
                int seen = 0;
                for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++seen;
                return seen >= times;
            },
            std::chrono::seconds(20));
    };
    EXPECT_TRUE(shows("(sqrun) "));
    terminal.type("break spin\r");
    EXPECT_TRUE(shows("Breakpoint 1 at spin"));
    terminal.type("run\r");
    EXPECT_TRUE(shows("Breakpoint 1, core 0 at spin"));
    terminal.type("delete\r");
    terminal.type("continue\r");
    // The program says it runs (after the breakpoint) before Ctrl-C.
    EXPECT_TRUE(shows("running"));
    // Byte 0x03 is the terminal's default interrupt character. The program is spinning on `again`
    // by now, so that is where the interrupt must report.
    terminal.type("\x03");
    EXPECT_TRUE(shows("sqrun: interrupted: core 0 at again"));
    terminal.type("print n\r");
    EXPECT_TRUE(shows("n = "));
    // The up arrow brings the last line back.
    terminal.type("\x1b[A\r");
    EXPECT_TRUE(shows("n = ", 2)) << terminal.output();
    terminal.type("quit\r");
    int status = -1;
    // Polls with WNOHANG so that a sqrun that never exits fails the test at the deadline instead
    // of hanging it.
    EXPECT_TRUE(poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, action_deadline));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal.output();
}

TEST(SqrunDebugger, CtrlCEndsABatchRunWithStatus124) {
    TempDir dir("sqrun-debug");
    write_file(dir / "loop.sq", ".include \"std.sq\"\nstart:\n set n, 1\n print_string running\nspin:\n inc n\n"
                                " jump spin\n std_data 0x100000\nn: .word 0\nrunning: .asciz \"running\"\n");
    // The same Ctrl-C must end both the plain run and the --batch run with 124.
    for (std::vector<const char*> args : {std::vector<const char*>{"loop.sq"}, {"-ex", "run", "--batch", "loop.sq"}}) {
        // Removing the file keeps the poll below from matching the previous run's output before
        // this child truncates it.
        std::filesystem::remove(dir / "stdout");  // the last run's
        pid_t pid = fork();
        if (pid == 0) {
            int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int out = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            dup2(out, 1);
            // execv needs the program path as argv[0] and a null pointer after the last argument.
            args.insert(args.begin(), SQRUN_PATH);
            args.push_back(nullptr);
            if (chdir(dir.path().c_str()) == 0) execv(SQRUN_PATH, const_cast<char**>(args.data()));
            _exit(127);
        }
        // Ctrl-C once the program runs its loop.
        EXPECT_TRUE(poll_until([&] { return read_file(dir / "stdout") == "running"; }, action_deadline));
        // SIGINT is sent straight to the process. No terminal is involved here.
        kill(pid, SIGINT);
        int status = -1;
        EXPECT_TRUE(poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, action_deadline));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124) << args[1];
        // rfind(text, 0) == 0 checks that stderr starts with the interrupt line.
        EXPECT_EQ(read_file(dir / "stderr").rfind("sqrun: interrupted: core 0 at spin", 0), 0u) << args[1];
    }
}

TEST(SqrunDebugger, WatchNamesTheCoreThatWrote) {
    TempDir dir("sqrun-debug");
    write_file(dir / "two.sq", R"(.include "std.sq"
start:
    core_start 1, worker
wait:
    subleq seen, seen
    subleq done, seen, wait
    exit =0
worker:
    subleq minus_one, shared
    set done, -1
    halt
    std_data 0x100000
shared: .word 40
done: .word 0
seen: .word 0
minus_one: .word -1
)");
    // The worker's first subleq adds one to shared, 40 -> 41. The watchpoint must name core 1, not
    // core 0, which only polls done.
    SqrunResult r = run_sqrun(dir, {"two.sq", "-ex", "watch shared", "-ex", "run", "-ex", "info cores", "-ex",
                                    "continue", "--batch"});
    // Only the text before the `info cores` table heading is compared exactly.
    EXPECT_EQ(r.out.substr(0, r.out.find("  Core")),
              "Watchpoint 1: shared\n"
              "Watchpoint 1: shared changed by core 1 at worker\n"
              "Old value = 40\n"
              "New value = 41\n");
    // Core 1 is marked current and stopped at worker+24, the instruction after the write. Each
    // instruction is three 8-byte words.
    EXPECT_NE(r.out.find("\n* 1     run (1)           worker+24\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[program exited with status 0]\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(SqrunDebugger, ProfileCountsEveryInstructionExactly) {
    TempDir dir("sqrun-debug");
    // loop's first instruction runs 10 times, its second 9 times.
    write_file(dir / "count.sq", R"(.include "std.sq"
start:
    subleq z, z, loop
loop:
    subleq one, n, done
    subleq z, z, loop
done:
    power_off
    std_data 0x100000
z: .word 0
one: .word 1
n: .word 10
)");
    // Both engines must give the same exact counts.
    for (const char* engine : {"--engine=engine64", "--engine=engine"}) {
        SqrunResult r = run_sqrun(dir, {engine, "--profile", "count.sq"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.err);
        std::string line;
        // The first line is the title. The second, skipped next, is read and discarded without
        // checking.
        std::getline(lines, line);
        EXPECT_EQ(line, "Flat profile (exact instruction counts, all cores):");
        std::getline(lines, line);
        std::map<std::string, std::uint64_t> counts;
        std::uint64_t sum = 0;
        double percent;
        std::uint64_t n;
        std::string name;
        // Rows of percent, count and label run until the line beginning "Total: ". They are summed
        // so that the total can be checked.
        while (std::getline(lines, line) && line.rfind("Total: ", 0) != 0) {
            std::istringstream(line) >> percent >> n >> name;
            counts[name] = n;
            sum += n;
        }
        EXPECT_EQ(counts["start"], 1u) << engine;
        // With n = 10, `subleq one, n, done` takes its branch on the tenth run, when n reaches 0.
        // The jump back runs 9 times, so the label loop counts 10 + 9 = 19.
        EXPECT_EQ(counts["loop"], 19u) << engine;
        // Only a non-zero count is required for done.
        EXPECT_GT(counts["done"], 0u) << engine;
        // The Total line must equal the sum of the rows.
        EXPECT_EQ(line.rfind("Total: " + std::to_string(sum) + " instructions in ", 0), 0u) << line;
    }
}

// The trace line of one instruction, as the reference executor runs it.
template <bool Wide>
std::string reference_line(GuestBuffer& g, guest_pc<Wide>& pc, bool early, reference_detail::Outcome<Wide>& done,
                           std::uint64_t& highest) {
    using namespace reference_detail;
    std::uint64_t p = place<Wide>(pc), a = place<Wide>(read_word(g.bytes, p)), b = place<Wide>(read_word(g.bytes, p + 8));
    // C is read before the step, so the printed C is the one the instruction ran with.
    auto c = static_cast<guest_pc<Wide>>(read_word(g.bytes, p + 16));
    std::int64_t before = g.word(b);
    done = step<Wide>(g.bytes, pc, early);
    // Unless early, C is read again after the step. An instruction whose B is its own C then
    // prints the C it rewrote.
    if (!early) c = static_cast<guest_pc<Wide>>(read_word(g.bytes, p + 16));
    std::int64_t after = g.word(b);
    char line[160];
    std::snprintf(line, sizeof line, "core 0 at 0x%" PRIx64 ": A=0x%" PRIx64 " B=0x%" PRIx64 " C=0x%" PRIx64
                  "; B: %" PRId64 " -> %" PRId64 "; %s", p, a, b, place<Wide>(c), before, after,
                  after <= 0 ? "taken" : "not taken");
    pc = done.next;
    // highest records the largest address seen, so that reference_trace can tell when the program
    // leaves the image.
    highest = std::max({highest, p, a, b, place<Wide>(pc)});
    return line;
}

// Up to n instructions from 0 as trace lines, with the pass structure of
// the reference executor, as long as the program stays below `limit`: above
// it sqrun's machine holds its start-up words and the clock, which the buffer
// does not.
template <bool Wide>
std::vector<std::string> reference_trace(GuestBuffer& g, std::size_t n, std::uint64_t limit) {
    using namespace reference_detail;
    std::vector<std::string> lines;
    guest_pc<Wide> pc = 0;
    std::uint64_t highest = 0;
    // Runs one instruction; false when the trace is complete or leaves.
    auto run = [&](bool early, Outcome<Wide>& done) {
        lines.push_back(reference_line<Wide>(g, pc, early, done, highest));
        // The line that reached the limit is dropped, so the trace ends before that instruction.
        if (highest >= limit) {
            lines.pop_back();
            return false;
        }
        return lines.size() < n;
    };
    while (lines.size() < n) {
        Outcome<Wide> done{};
        guest_pc<Wide> last = pc;
        // The narrow pass runs groups of four steps, the first with early set. The wide pass runs
        // one step per group.
        for (int i = 0; i < (Wide ? 1 : 4); ++i) {
            last = pc;
            if (!run(!Wide && i == 0, done)) return lines;
        }
        // After a group, one more step runs with early set when joins<Wide> holds for the group's
        // last pc and its outcome.
        if (joins<Wide>(last, done) && !run(true, done)) return lines;
    }
    return lines;
}

// A random self-modifying program of 48 instructions and its data: B aims
// at data, at its own C or the next instruction's C, now and then at the
// next one's A or B (which keeps that one from running fused); A at data or
// anywhere in the code. Data moves words by multiples of 8, some also by
// 2^32, which leaves the place a word names but flips its sign: a rewritten
// C then both branches and lands in the code.
void random_program(std::mt19937_64& rng, GuestBuffer& g, std::uint64_t code_size, std::uint64_t image_size) {
    // One of 32 word slots directly after the code.
    auto data = [&] { return code_size + 8 * (rng() % 32); };
    for (std::uint64_t p = 0; p < code_size; p += 24) {
        std::uint64_t r = rng() % 10;
        // Out of 10 draws: 4 aim B at data, 2 at its own C, 1 at the next instruction's C, and 3
        // at the next instruction's A or B.
        std::uint64_t b = r < 4 ? data() : r < 6 ? p + 16 : r < 7 ? p + 40 : p + 24 + 8 * (rng() % 2);
        // A aims at data 3 times in 5. Otherwise it names the A, B or C word of any of the 48
        // instructions.
        g.set_word(p, static_cast<std::int64_t>(rng() % 5 < 3 ? data() : (rng() % 48) * 24 + 8 * (rng() % 3)));
        g.set_word(p + 8, static_cast<std::int64_t>(b));
        // C is the next instruction one time in 3. Otherwise it is the start of a random
        // instruction.
        g.set_word(p + 16, static_cast<std::int64_t>(rng() % 3 == 0 ? p + 24 : (rng() % 48) * 24));
    }
    // Data words are -16, -8, 0, 8 or 16, and one in four also gets 2^32 added.
    for (std::uint64_t d = code_size; d < image_size; d += 8)
        g.set_word(d, static_cast<std::int64_t>(8 * (rng() % 5)) - 16 + (rng() % 4 == 0 ? std::int64_t{1} << 32 : 0));
}

TEST(SqrunTrace, FirstInstructionsEqualTheReferenceExecutorsOnSelfModifyingCode) {
    TempDir dir("sqrun-trace");
    // A fixed seed makes the attempts, and any failure message naming one, repeatable.
    std::mt19937_64 rng(20261215);
    // 48 instructions of 24 bytes make 1152 bytes of code, followed by data up to 2048 bytes.
    constexpr std::uint64_t code_size = 48 * 24, image_size = 2048;
    constexpr std::size_t traced = 3000;
    // Programs that keep to their image for all the traced instructions
    // under both pass structures (most wander off, into words the machine
    // sets at start-up).
    int compared = 0;
    for (int attempt = 0; attempt < 1000 && compared < 4; ++attempt) {
        GuestBuffer g;
        random_program(rng, g, code_size, image_size);
        std::vector<std::string> expected[2];
        for (bool wide : {true, false}) {
            GuestBuffer reference;
            // step rewrites memory, so each pass structure traces its own copy of the image.
            std::memcpy(reference.bytes, g.bytes, image_size);
            expected[wide] = wide ? reference_trace<true>(reference, traced, image_size)
                                  : reference_trace<false>(reference, traced, image_size);
        }
        if (expected[0].size() < traced || expected[1].size() < traced) continue;
        ++compared;
        write_file(dir / "random.bin", std::string_view(reinterpret_cast<const char*>(g.bytes), image_size));
        for (bool wide : {true, false}) {
            // --max-instructions stops the run after the traced count, which ends it with status
            // 124.
            SqrunResult r = run_sqrun(dir, {wide ? "--engine=engine64" : "--engine=engine", "--trace",
                                            std::to_string(traced), "--trace-file", "trace", "--max-instructions",
                                            std::to_string(traced), "random.bin"});
            EXPECT_EQ(r.status, 124);
            std::istringstream lines(read_file(dir / "trace"));
            std::string line;
            std::size_t i = 0;
            for (; std::getline(lines, line) && i < traced; ++i)
                ASSERT_EQ(line, expected[wide][i]) << "attempt " << attempt << (wide ? " wide" : " narrow") << ", line " << i;
            EXPECT_EQ(i, traced);

            // The image when a breakpoint stops the run for the k-th time,
            // before instruction `late`, with and without the profile: those
            // runs take the executor's own steps.
            const std::size_t late = traced - 500;
            std::string late_pc = expected[wide][late];
            // Trace lines begin "core 0 at ", which is 10 characters. Cutting up to the colon
            // leaves the hex pc, such as "0x1e0".
            late_pc = late_pc.substr(10, late_pc.find(':') - 10);
            std::string commands = "break " + late_pc + "\nrun\n";
            for (std::size_t i = 0; i < late; ++i)
                if (expected[wide][i].find("at " + late_pc + ":") != std::string::npos) commands += "continue\n";
            // 256 words of 8 bytes cover exactly the 2048-byte image.
            write_file(dir / "commands", commands + "x/256g 0\n");
            GuestBuffer reference;
            std::memcpy(reference.bytes, g.bytes, image_size);
            // Runs the reference to the same point, so that its memory is the image the stop must
            // show.
            wide ? reference_trace<true>(reference, late, image_size) : reference_trace<false>(reference, late, image_size);
            for (std::vector<std::string> how : {std::vector<std::string>{}, {"--profile"}}) {
                how.insert(how.end(), {wide ? "--engine=engine64" : "--engine=engine", "-x", "commands", "--batch",
                                       "random.bin"});
                SqrunResult stopped = run_sqrun(dir, how);
                ASSERT_NE(stopped.out.find("\n0x0:"), std::string::npos) << stopped.out << stopped.err;
                std::istringstream words(stopped.out.substr(stopped.out.find("\n0x0:") + 1));
                for (std::uint64_t at = 0; at < image_size; at += 8) {
                    std::string name, hex, decimal;
                    // Each dumped word appears as a label, a hex value and a decimal value, and
                    // only the hex value is compared.
                    words >> name >> hex >> decimal;
                    ASSERT_EQ(std::stoull(hex, nullptr, 16), static_cast<std::uint64_t>(reference.word(at)))
                        << "word " << at << " attempt " << attempt << (wide ? " wide " : " narrow ") << how[0];
                }
            }
        }
    }
    // Fails if fewer than four of the 1000 attempts stayed inside the image for both pass
    // structures.
    EXPECT_EQ(compared, 4);
}

}  // namespace
}  // namespace system_test
