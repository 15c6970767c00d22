// Splits one source line into tokens. A line ends at a ';' or '#' outside a
// string or character literal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TokenKind { identifier, number, string, punct };

// Identifiers keep their spelling: "name", ".directive", "@local" and
// "global@local". Numbers and character literals carry their 64-bit value,
// strings their bytes, punctuation its text ("<<", ">>" or one character).
struct Token {
    TokenKind kind;
    std::string text;
    std::uint64_t number = 0;
};

struct LexedLine {
    std::vector<Token> tokens;
    std::string error;  // empty when the line is well formed
};

LexedLine lex_line(std::string_view line);

bool is_punct(const Token& t, const char* text);
