// Integer expressions over 64-bit two's complement words: numbers, names,
// `$` (the address of the current line), predefined functions, unary - + ~,
// and the binary operators of C with C's precedence: * / % (signed,
// truncating), + -, << >> (>> keeps the sign), &, ^, |. Arithmetic wraps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sqasm/lexer.h"

struct ExpressionContext {
    // The value of a name; reports unknown names itself and answers 0, so that
    // an early pass can go on without labels defined further down.
    std::function<std::int64_t(const std::string&)> lookup;
    std::int64_t here = 0;
};

// Evaluates the expression that starts at tokens[pos] and leaves pos after
// it. False, with a message, on a malformed expression, division by zero or
// a shift count outside 0..63.
bool evaluate_expression(const std::vector<Token>& tokens, std::size_t& pos, const ExpressionContext& context,
                         std::int64_t& value, std::string& error);
