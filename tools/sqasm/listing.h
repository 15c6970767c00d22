// The listing: each line's address, the bytes it laid out (three words a
// row, all of them but for zero fill), where it comes from and its source,
// with macro lines shown as expanded and the constant pool's words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sqasm/lexer.h"

struct ListedLine {
    std::uint64_t address;
    std::uint64_t size;
    int depth;          // macro expansion depth
    std::string where;  // "file:line", the file without its directory
    std::string text;
    bool zero_fill = false;  // .space and .align: only the first row of bytes
};

std::string format_listing(const std::vector<ListedLine>& listed, const std::vector<std::uint8_t>& image);

// Tokens as source text again: "subleq =-(5), x".
std::string render_tokens(const std::vector<Token>& tokens);
