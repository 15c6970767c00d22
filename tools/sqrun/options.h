// sqrun's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A debugger command given with -ex, or a file of them given with -x.
struct ScriptedCommands {
    bool file;
    std::string text;
};

struct SqrunOptions {
    std::string image;  // a boot image, or a source when it ends in .sq or .c
    std::vector<std::string> arguments;  // the program's, after --
    std::string dir;    // the run directory; empty: a fresh temporary one
    bool keep = false;  // keep a fresh run directory
    bool window = false;  // the X11 window with keyboard and mouse
    std::string screenshot;  // a PNG of the framebuffer when the run ends; empty: none
    std::string input;    // the guest's standard input; empty: sqrun's own
    bool narrow = false;
    std::uint64_t max_instructions = 0;
    double timeout_seconds = 0;
    int cores = 0;  // 0: as the deliverables (the host's processors)
    bool help = false;
    // The debugger: a prompt (--debug), commands (-ex, -x), and no prompt
    // after them (--batch).
    bool debug = false;
    bool batch = false;
    std::vector<ScriptedCommands> scripts;
    std::uint64_t trace_count = 0;
    std::string trace_file;  // empty: standard error
    bool profile = false;
    bool profile_lines = false;  // the profile by C line too (implies profile)
    bool check = false;          // stop on a wild store or jump (status 139)

    bool debugging() const { return debug || batch || !scripts.empty(); }
    // Whether the run needs the debug machine's checks on every instruction
    // (which also count them exactly, on any number of cores).
    bool checked() const { return debugging() || trace_count > 0 || profile || max_instructions > 0 || check; }
};

// Fills options from argv; returns a one-line error, or "" when they are good.
std::string parse_options(int argc, char** argv, SqrunOptions& options);

extern const char sqrun_usage[];
