// The system's C preprocessor (Debian's cpp) as a subprocess: the file
// names and options are argv entries, never a shell command line.
//
// cpp (and the cc1 it runs) is bounded: it runs in a process group of its
// own with a limit on its address space, and the group is killed when its
// output passes max_output_bytes, when it takes longer than max_seconds, or
// when the read of its output fails. A macro that expands without end or an
// #include of an endless file (/dev/zero) ends in a message.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PreprocessResult {
    bool ok = false;
    std::string output;    // with line markers
    std::string messages;  // cpp's standard error, or why it was stopped
};

struct PreprocessLimits {
    std::size_t max_output_bytes = std::size_t{64} << 20;
    double max_seconds = 60;
    std::size_t max_address_space = std::size_t{2} << 30;  // cpp's and cc1's each
};

// The limits of every later preprocess() (the defaults until set).
void set_preprocess_limits(const PreprocessLimits& limits);

// Runs `cpp -undef -nostdinc -std=c11 -D__sqcc__=1 -D__STDC_NO_...__=1
// [-I DIR]... [-include BUILTINS] [-D DEF]... FILE` (a FILE starting with "-"
// is passed as "./FILE").
PreprocessResult preprocess(const std::string& file, const std::vector<std::string>& include_dirs,
                            const std::vector<std::string>& defines, const std::string& builtins = "");

// Makes SIGINT, SIGTERM and SIGHUP (those not ignored) kill a running cpp's
// process group before they end the process as they would have. For
// commands: a program with signal handlers of its own keeps them.
void end_preprocessor_on_signals();
