// sqos's figures, each from sqos booted under sqrun as a user boots it:
// boot to the prompt (seconds, and instructions from an exact profile),
// ls -l of 200 files, copying a 1 MiB file, starting a program of about
// 100 KiB from disk and again from the kernel's cache, a switch between two
// programs on one core, and the file system's throughput. Times inside the
// guest come from its clock (the stopwatch program around a command); each
// is also shown as a multiple of the reference, the start of a program the
// kernel has in its cache (echo). Not a test: it prints figures.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path work;

std::string quoted(const std::string& word) { return "'" + word + "'"; }

int run(const std::string& command) {
    std::string line = "cd " + quoted(work.string()) + " && " + command;
    return std::system(line.c_str());
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void must(int status, const std::string& what) {
    if (status != 0) {
        std::fprintf(stderr, "bench_sqos: %s failed\n", what.c_str());
        std::exit(1);
    }
}

void sqfs(const std::string& args) { must(run(quoted(SQFS_PATH) + " " + args + " >/dev/null"), "sqfs " + args); }

void install(const fs::path& source, const std::string& name) {
    must(run(quoted(SQCC_PATH) + " --os " + quoted(source.string()) + " -o " + name + ".prg"), "sqcc " + name);
    sqfs("put disk1.bin " + name + ".prg /bin/" + name);
}

// A session: sqrun's wall time in seconds.
double session(const std::string& script, int cores, const std::string& options = "") {
    std::ofstream(work / "script.txt") << script;
    auto start = std::chrono::steady_clock::now();
    must(run(quoted(SQRUN_PATH) + " disk0.bin --dir . --cores " + std::to_string(cores) + " " + options +
             " < script.txt > console.txt 2> errors.txt"),
         "a session");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The program of about 100 KiB: a little code and a table that does not pack.
void make_hundred() {
    std::ofstream c(work / "hundred.c");
    std::mt19937 random(7);
    c << "static const unsigned char table[81920] = {";
    for (int k = 0; k < 81920; ++k) c << (random() & 0xFF) << ",";
    c << "};\nint main(void) { return table[12345] == 256; }\n";
}

}  // namespace

int main() {
    char name[] = "/tmp/bench-sqos-XXXXXX";
    if (!mkdtemp(name)) return 1;
    work = name;
    fs::copy_file(SQOS_IMAGE_PATH, work / "disk0.bin");
    fs::copy_file(SQOS_DISK_PATH, work / "disk1.bin");
    for (const char* program : {"stopwatch", "pingpong", "fsbench"})
        install(fs::path(SQOS_BENCH_PROGRAMS_DIR) / (std::string(program) + ".c"), program);
    make_hundred();
    install(work / "hundred.c", "hundred");
    auto hundred_size = fs::file_size(work / "hundred.prg");
    std::ofstream(work / "small.txt") << "a small file\n";
    sqfs("mkdir disk1.bin /home/many");
    for (int k = 0; k < 200; ++k) sqfs("put disk1.bin small.txt /home/many/file" + std::to_string(k));
    {
        std::ofstream big(work / "big", std::ios::binary);
        std::mt19937 random(11);
        for (int k = 0; k < (1 << 20); ++k) big.put(static_cast<char>(random() & 0xFF));
    }
    sqfs("put disk1.bin big /home/big");

    double boot = 1e9;
    for (int k = 0; k < 3; ++k) boot = std::min(boot, session("", 3));
    session("", 3, "--profile");
    std::uint64_t boot_instructions = 0;
    {
        std::istringstream lines(slurp(work / "errors.txt"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            double percent;
            std::uint64_t count;
            if (words >> percent >> count) boot_instructions += count;
        }
    }

    session(
        "stopwatch t.txt echo warm > o.txt\n"
        "stopwatch t.txt echo reference > o.txt\n"
        "stopwatch t.txt hundred\n"
        "stopwatch t.txt hundred\n"
        "stopwatch t.txt ls -l many > ls.txt\n"
        "stopwatch t.txt ls -l many > ls.txt\n"
        "stopwatch t.txt cp big big2\n"
        "fsbench 1024\n",
        3);
    std::string fs_line = slurp(work / "console.txt");
    session("pingpong 300\n", 2);
    std::string pingpong = slurp(work / "console.txt");
    must(run(quoted(SQFS_PATH) + " get disk1.bin /home/t.txt times.txt"), "reading the times");

    std::vector<double> ms;
    {
        std::istringstream lines(slurp(work / "times.txt"));
        std::string command;
        long us;
        while (lines >> command >> us) ms.push_back(static_cast<double>(us) / 1000);
    }
    if (ms.size() != 7) {
        std::fprintf(stderr, "bench_sqos: the session gave %zu times\n", ms.size());
        return 1;
    }
    const double reference = ms[1];
    auto show = [&](const char* what, double value) {
        std::printf("  %-44s %10.1f ms  %8.1fx\n", what, value, value / reference);
    };
    std::printf("sqos under sqrun (engine64's translated executor), 3 cores (2 for programs)\n");
    std::printf("  %-44s %10.2f s   %llu instructions\n", "boot to the prompt and power-off", boot,
                static_cast<unsigned long long>(boot_instructions));
    std::printf("  %-44s %10.1f ms  (reference)\n", "start of a cached program (echo)", reference);
    std::printf("  start of a program of %llu KiB:\n", static_cast<unsigned long long>(hundred_size / 1024));
    show("  from disk", ms[2]);
    show("  from the kernel's cache", ms[3]);
    show("ls -l of 200 files (ls from disk)", ms[4]);
    show("ls -l of 200 files (ls cached)", ms[5]);
    show("cp of a 1 MiB file", ms[6]);
    std::size_t at = fs_line.find("write ");
    std::printf("  file system, 1 MiB in 16 KiB pieces: %s", at == std::string::npos ? "?\n" : fs_line.substr(at).c_str());
    at = pingpong.find("round trip ");
    long trip = at == std::string::npos ? 0 : std::atol(pingpong.c_str() + at + 11);
    std::printf("  %-44s %10.1f ms  %8.1fx  (a byte each way through pipes, one core)\n", "switch between two programs",
                static_cast<double>(trip) / 2000, static_cast<double>(trip) / 2000 / reference);
    fs::remove_all(work);
    return 0;
}
