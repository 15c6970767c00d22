// The probe reads the link /proc/self/exe and the file /proc/cpuinfo
// directly, with no shell and no temporary files. That gives the results of
// the shell pipelines it replaces: their first source (the "model name" lines
// of /proc/cpuinfo) can always be read whenever /proc/cpuinfo can, and its
// result is final even when it is empty, so the later sources ("Processor"
// lines, a line-by-line scan) are never reached.
#include "core/host_probe.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/build_config.h"

char processor_name[cpu_name_max_chars + 1];

namespace {

constexpr std::size_t max_path_line = 7997;
constexpr std::size_t max_name_line = 254;
constexpr std::size_t name_column = 13;  // the text after "model name\t: "

void report_unreadable_path() {
    if constexpr (has_gated_messages) {
        if (log_level > 2)
            std::fputs(
                "e_Int: Hiba az eleresi ut kiolvasasakor (/proc/PID/exe) vagy az atmeleti allomanyhoz\n"
                "       valo hozzafereskor (/tmp/PID_PID.txt). Elkepzelheto, hogy a\n"
                "       program keptelen lesz beolvasni a sajat allomanyait!",
                stdout);
    }
}

}  // namespace

std::string executable_directory(const std::string& path) {
    std::string line = path.substr(0, max_path_line);
    if (line.size() <= 1) return line;
    std::size_t keep = line.size();
    while (keep > 2 && line[keep - 1] != '/') --keep;
    return line.substr(0, keep);
}

std::string processor_name_from_cpuinfo(const std::string& cpuinfo) {
    std::string name;
    std::istringstream lines(cpuinfo);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("model name") == std::string::npos) continue;
        // The pipeline's output line keeps its line end.
        if (line.size() > name_column) name.assign(line, name_column, max_name_line);
        if (name.size() < max_name_line) name.push_back('\n');
        break;
    }
    if (name.size() < 2) name = "Unknown";
    std::size_t end = name.find('\n');
    if (end != std::string::npos && end < 256) name.resize(end);
    if (name.size() > static_cast<std::size_t>(cpu_name_max_chars)) name.resize(cpu_name_max_chars);
    return name;
}

void probe_host_environment() {
    char link[max_path_line + 1];
    ssize_t length = readlink("/proc/self/exe", link, max_path_line);
    if (length > 0) {
        std::string directory = executable_directory(std::string(link, static_cast<std::size_t>(length)));
        if (chdir(directory.c_str()) != 0) {
            // A failed change leaves the working directory as it was.
        }
    } else {
        report_unreadable_path();
    }

    std::string cpuinfo;
    std::ifstream file("/proc/cpuinfo");
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        cpuinfo = text.str();
    }
    std::string name = processor_name_from_cpuinfo(cpuinfo);
    std::memset(processor_name, 0, sizeof processor_name);
    std::memcpy(processor_name, name.data(), name.size());
}
