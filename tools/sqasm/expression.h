// Integer expressions over 64-bit two's complement words: numbers, names,
// `$` (the address of the current line), predefined functions, unary - + ~,
// and the binary operators of C with C's precedence: * / % (signed,
// truncating), + -, << >> (>> keeps the sign), &, ^, |. Arithmetic wraps.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sqasm/lexer.h"

struct ExpressionContext {
    // The value of a name; reports unknown names itself and answers 0, so that
    // an early pass can go on without labels defined further down.
    std::function<std::int64_t(const std::string&)> lookup;
    std::int64_t here = 0;  // `$`, an address in the program
    // How many times a name's value counts the program's load address: 1
    // for a label, 0 for a number. Unset: every name is a number.
    std::function<std::int64_t(const std::string&)> relocation;
};

// The relocation of a value that is neither a number nor an address plus
// or minus numbers and addresses (label * 2, label & 7, f(label)).
inline constexpr std::int64_t mixed_relocation = INT64_MIN;

// Evaluates the expression that starts at tokens[pos] and leaves pos after
// it, with its relocation (how many times the load address counts in it:
// label - label is 0, label + 8 is 1, label + label 2) when asked. False,
// with a message, on a malformed expression, division by zero or a shift
// count outside 0..63.
bool evaluate_expression(const std::vector<Token>& tokens, std::size_t& pos, const ExpressionContext& context,
                         std::int64_t& value, std::string& error, std::int64_t* relocation = nullptr);
