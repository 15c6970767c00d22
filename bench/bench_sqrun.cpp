// sqrun's speed on one guest program: with no checks (the translated
// executor on engine64's pass structure), with 1 and with 100 breakpoints
// that never hit, and with the exact profile, each as a whole sqrun process
// started as a user starts it, beside engine64 itself (a whole process, its
// frames on the terminal renderer into /dev/null) and engine64's translated
// executor running the same program in this process. Not a test: it prints
// figures.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/translator/translator.h"
#include "tests/support/guest_buffer.h"
#include "tools/sqasm/assembler.h"

extern char** environ;

namespace {

constexpr int rounds = 3;
constexpr int breakpoints = 100;

// A loop of calls and moves through the macro library, 20 million times,
// then exit; `never` holds instructions that never run, for breakpoints.
// sqrun's start-up and end are measured on a program that powers off at
// once, and shown taken off the run without checks.
const char workload[] = R"(.include "std.sq"
start:
    set i, 20000000
loop:
    call work
    dec i
    jnz i, loop
finished:
    exit =0
work:
    add a, b
    move b, c
    sub c, a
    ret
never:
.rept 100
    halt
.endr
    std_data 0x100000
i: .word 0
a: .word 3
b: .word 5
c: .word 0
)";

const char power_off_at_once[] = ".include \"std.sq\"\nstart:\n power_off\n std_data 0x100000\n";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the program with the arguments, standard output into /dev/null and
// standard error into err_file, without DISPLAY; returns the wall time, or a
// negative time when it did not exit with status 0.
double time_process(const char* path, std::vector<std::string> args, const std::string& err_file) {
    args.insert(args.begin(), path);
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) environment.push_back(*e);
    environment.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = 0;
    bool ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data()) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    double seconds = seconds_since(start);
    posix_spawn_file_actions_destroy(&actions);
    return ok ? seconds : -1;
}

double time_sqrun(std::vector<std::string> args, const std::string& err_file) {
    return time_process(SQRUN_PATH, std::move(args), err_file);
}

// engine64 in a tree of its own (it boots the disk0.bin two levels above
// its executable), until the guest powers off.
double time_engine64(const std::filesystem::path& dir, const std::vector<std::uint8_t>& image, const std::string& err) {
    std::filesystem::path tree = dir / "tree", engine = tree / "bin" / "linux" / "engine64";
    std::filesystem::create_directories(engine.parent_path());
    std::filesystem::copy_file(ENGINE64_PATH, engine, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(tree / "disk0.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    std::ofstream(tree / "disk1.bin", std::ios::binary) << std::string(1 << 20, '\0');
    return time_process(engine.c_str(), {}, err);
}

std::uint64_t symbol(const Assembly& assembly, const char* name) {
    for (const AssembledSymbol& s : assembly.symbols)
        if (s.name == name) return static_cast<std::uint64_t>(s.value);
    std::fprintf(stderr, "bench_sqrun: no symbol %s\n", name);
    std::exit(1);
}

// engine64's translated executor on the image until the loop is done.
double time_executor(const Assembly& assembly) {
    GuestBuffer memory;
    std::memcpy(memory.bytes, assembly.image.data(), assembly.image.size());
    const std::uint64_t finished = symbol(assembly, "finished"), work = symbol(assembly, "work");
    TranslationCache cache{};
    open_translation_cache(cache, default_translation_cache_bytes);
    restart_translation(cache);
    auto start = std::chrono::steady_clock::now();
    std::uint64_t pc = 0;
    while (!(pc >= finished && pc < work)) pc = translated_burst(cache, memory.bytes, pc);
    double seconds = seconds_since(start);
    close_translation_cache(cache);
    return seconds;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-sqrun-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    AssemblyOptions options;
    Assembly assembly = assemble_source(workload, "workload.sq", options);
    if (!assembly.ok) {
        for (const std::string& e : assembly.errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    const std::string image = (dir / "workload.bin").string(), err = (dir / "stderr").string();
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(assembly.image.data()),
                                                 static_cast<std::streamsize>(assembly.image.size()));
    std::ofstream(dir / "workload.sym") << format_symbols(assembly);
    const std::string many = (dir / "breakpoints").string();
    {
        std::ofstream file(many);
        for (int i = 0; i < breakpoints; ++i) file << "break never+" << 24 * i << "\n";
        file << "run\n";
    }

    // The exact instruction count, from the profile.
    if (time_sqrun({"--profile", image}, err) < 0) return 1;
    std::ifstream profile(err);
    std::string line;
    unsigned long long instructions = 0;
    while (std::getline(profile, line))
        if (std::sscanf(line.c_str(), "Total: %llu instructions", &instructions) == 1) break;

    struct Mode {
        const char* name;
        std::vector<std::string> args;
    };
    const Mode modes[] = {
        {"sqrun, no checks", {image}},
        {"sqrun, 1 breakpoint", {"-ex", "break never", "-ex", "run", "--batch", image}},
        {"sqrun, 100 breakpoints", {"-x", many, "--batch", image}},
        {"sqrun --profile", {"--profile", image}},
    };
    Assembly idle = assemble_source(power_off_at_once, "idle.sq", options);
    const std::string idle_image = (dir / "idle.bin").string();
    std::ofstream(idle_image, std::ios::binary).write(reinterpret_cast<const char*>(idle.image.data()),
                                                      static_cast<std::streamsize>(idle.image.size()));
    std::vector<double> start_up;
    for (int r = 0; r < rounds; ++r) start_up.push_back(time_sqrun({idle_image}, err));
    const double overhead = median(start_up);

    std::vector<double> executor, engine64;
    for (int r = 0; r < rounds; ++r) {
        executor.push_back(time_executor(assembly));
        engine64.push_back(time_engine64(dir, assembly.image, err));
    }
    const double reference = median(executor);
    std::printf("%llu instructions per run; medians of %d runs (sqrun: whole processes)\n", instructions, rounds);
    std::printf("%-28s %9s %14s %12s\n", "run", "seconds", "M instr/s", "/ executor");
    std::printf("%-28s %9.3f %14.1f %12.2f\n", "engine64 executor", reference, instructions / reference / 1e6, 1.0);
    const double whole_engine64 = median(engine64);
    std::printf("%-28s %9.3f %14.1f %12.2f\n", "engine64 (whole process)", whole_engine64,
                instructions / whole_engine64 / 1e6, reference / whole_engine64);
    for (const Mode& mode : modes) {
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            double t = time_sqrun(mode.args, err);
            if (t < 0) {
                std::fprintf(stderr, "bench_sqrun: %s failed\n", mode.name);
                return 1;
            }
            times.push_back(t);
        }
        double t = median(times);
        std::printf("%-28s %9.3f %14.1f %12.2f\n", mode.name, t, instructions / t / 1e6, reference / t);
        if (&mode == &modes[0]) {
            std::printf("%-28s %9.3f\n", "  (sqrun start-up and end)", overhead);
            double run = t - overhead;
            std::printf("%-28s %9.3f %14.1f %12.2f\n", "  (no checks, without them)", run, instructions / run / 1e6,
                        reference / run);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
