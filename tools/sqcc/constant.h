// Integer constant expressions, folded at compile time as the guest
// computes them (64-bit words, signedness from the operation's type).
#pragma once

#include <cstdint>

#include "tools/sqcc/ast.h"

// False when e is not a constant (or divides by zero).
bool const_eval(const Node* e, std::int64_t& value);
