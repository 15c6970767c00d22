// sqcc as a library: C files in, sqasm source and (assembled in-process
// with the sqasm library) a boot image with its symbols out. The C
// library's sources (guest/libc/src) are compiled with every program.
#pragma once

#include <string>
#include <vector>

#include "tools/sqasm/assembler.h"
#include "tools/sqcc/debug_info.h"
#include "tools/sqcc/frames.h"

struct CompileOptions {
    std::vector<std::string> include_dirs;  // -I, searched before the C library's headers
    std::vector<std::string> defines;       // -D NAME or NAME=VALUE
    bool annotate = false;                  // each C line as a comment in the source
    bool assemble = true;                   // false: the sqasm source only
    // A program for sqos: relocatable, its requests on its own request
    // block, its region from the loader (guest/libc/runtime.sq); the
    // preprocessor defines __SQOS__.
    bool os = false;
};

struct Compilation {
    bool ok = false;
    std::string source;             // the generated sqasm source
    Assembly assembly;              // the image and the symbols (C functions and globals by name)
    std::string program_file;       // with CompileOptions::os: the program file (guest/sqos/program_format.h)
    std::string messages;           // errors and warnings, one "file:line:col: ..." line each
    std::vector<CFunctionFrame> frames;  // of each C function in the image, for backtraces
    DebugInfo debug;                     // lines, types and variables of the program's own files
};

Compilation compile_c(const std::vector<std::string>& files, const CompileOptions& options = {});

// The directory of the C library (include/, src/, runtime.sq).
const char* c_library_dir();
