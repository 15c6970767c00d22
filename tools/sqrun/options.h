// sqrun's command line.
#pragma once

#include <cstdint>
#include <string>

struct SqrunOptions {
    std::string image;  // a boot image, or a source when it ends in .sq
    std::string dir;    // the run directory; empty: a fresh temporary one
    bool keep = false;  // keep a fresh run directory
    bool window = false;  // the X11 window with keyboard and mouse
    bool narrow = false;
    std::uint64_t max_instructions = 0;
    double timeout_seconds = 0;
    bool help = false;
};

// Fills options from argv; returns a one-line error, or "" when they are good.
std::string parse_options(int argc, char** argv, SqrunOptions& options);

extern const char sqrun_usage[];
