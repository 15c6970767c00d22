// Tokens of preprocessed C. cpp's line markers say which file and line each
// output line came from; columns are found again in the original line, so
// that messages point into the file the user wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sqcc/ast.h"

enum class CTokenKind { Identifier, Number, Char, String, Punct, End };

struct CToken {
    CTokenKind kind;
    std::string text;        // identifier, punctuator, or a string's bytes after escapes
    std::uint64_t value = 0; // Number and Char
    bool is_unsigned = false;  // Number with a u suffix, or too large for a signed word
    SourcePos pos;
    bool is_long = false;  // Number with an l suffix, or too large for the host's 32-bit int
    // A floating constant: value holds its IEEE bits, of a float (the low
    // 32 bits) when single, else of a double.
    bool is_float = false;
    bool is_single = false;
    // A literal with a prefix: L and U (4-byte units), u (2), u8 (1). A
    // String's text then holds its units big-endian; a Char's value is the
    // code point.
    int char_width = 0;
};

// A malformed token is recorded in diagnostics and lexed as well as it can
// be; lexing stops early once diagnostics are full.
std::vector<CToken> lex_preprocessed(const std::string& text, CDiagnostics& diagnostics);
