// Source text as the assembler reads it: files read whole and split into
// lexed lines, each remembering its file and line number.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/sqasm/lexer.h"

struct SourceLine {
    std::vector<Token> tokens;
    std::string text;
    std::string file;
    int line = 0;
    std::string lex_error;
};

using Lines = std::vector<SourceLine>;

Lines lex_text(const std::string& text, const std::string& name);

// Only regular files of a sane size: a device or a pipe may never end.
bool read_whole_file(const std::string& path, std::string& text, std::string& error);

// The canonical path of a file, for telling whether two names are one file.
std::string file_identity(const std::string& path);

// Where `.include "name"` in including_file finds its file: an absolute
// name as it is, else the first that exists of the including file's
// directory, the include directories and the standard library directory.
std::string resolve_include(const std::string& name, const std::string& including_file,
                            const std::vector<std::string>& include_dirs);

// Files read once per assembly, whatever the number of passes.
struct FileCache {
    std::map<std::string, Lines> files;
    std::map<std::string, std::string> failures;

    // The lines of the file, or nullptr with the reason in failures[path].
    const Lines* load(const std::string& path);
};
