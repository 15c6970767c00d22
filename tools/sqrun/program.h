// The program sqrun boots: a boot image with the symbols of the file beside
// it (prog.sym for prog.bin), or a source assembled on the spot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sqcc/debug_info.h"
#include "tools/sqcc/frames.h"
#include "tools/sqrun/symbols.h"

struct Program {
    std::vector<std::uint8_t> image;
    SymbolTable symbols;
    std::vector<CFunctionFrame> frames;  // of a C program's functions, by entry
    DebugInfo debug;                     // a C program's lines, types and variables
};

// Reads or assembles the program at path. On failure returns false with the
// messages for standard error (sqasm's "file:line: message" lines for a
// source), each line ending in a newline. A symbol file beside an image
// that cannot be read or is not one the tools write is left out, with a
// line about it in messages.
bool load_program(const std::string& path, Program& program, std::string& messages);
