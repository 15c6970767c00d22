// The guest assembler as a library: a source (a file, or text in memory) in,
// a raw boot image out, with every mistake as a "file:line: message" line.
//
// Passes: each pass lays out the whole source, looking up labels defined
// further on in the table of the pass before. Passes repeat until a pass
// ends with the same table it started from; only the errors of that last
// pass count (an earlier pass may lack labels that the next one knows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AssemblyOptions {
    std::vector<std::string> include_dirs;  // searched after the including file's own directory
    bool listing = false;
    // Lines (and repetitions) one pass may go through after macros, .rept
    // blocks and includes are expanded; more is an error.
    std::uint64_t max_expanded_lines = 20'000'000;
    // Relocatable: every word laid out must be a number or an address in
    // the program (see expression.h), and the image lists the addresses'
    // places (Assembly::relocations), for a program file.
    bool relocatable = false;
};

struct AssembledSymbol {
    std::string name;
    std::int64_t value;
};

struct Assembly {
    bool ok = false;
    std::vector<std::uint8_t> image;          // from address 0 to the last byte laid out
    std::vector<std::string> errors;          // "file:line: message", in source order
    std::vector<std::string> warnings;        // "file:line: warning: message": likely mistakes
    std::vector<AssembledSymbol> symbols;     // labels and constants, by value then name
    std::string listing;                      // when asked for
    std::vector<std::uint64_t> relocations;   // relocatable: the offsets of the words holding addresses, in order
};

// The directory of the standard macro library, searched after every other.
const char* standard_library_dir();

Assembly assemble_file(const std::string& path, const AssemblyOptions& options = {});
// `name` stands for the file in messages; includes are looked up from the
// current directory.
Assembly assemble_source(const std::string& text, const std::string& name = "<source>",
                         const AssemblyOptions& options = {});

// The symbol file: one "XXXXXXXXXXXXXXXX name" line per symbol.
std::string format_symbols(const Assembly& assembly);
