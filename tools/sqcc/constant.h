// Integer constant expressions, folded at compile time as the guest
// computes them (64-bit words, signedness from the operation's type).
#pragma once

#include <cstdint>

#include "tools/sqcc/ast.h"

// v as a value of an integer type: wrapped to its width and signedness.
std::int64_t truncate_constant(const Type* type, std::int64_t v);

// False when e is not a constant (or divides by zero).
bool const_eval(const Node* e, std::int64_t& value);

// Floating constant expressions, folded as the guest computes them: IEEE
// binary64, or binary32 for a float (held exactly in the double).
bool const_eval_float(const Node* e, double& value);

// A floating value's IEEE bits as a float or double type stores them (a
// float's in the low 32 bits), and back.
std::uint64_t floating_bits(const Type* type, double value);
double floating_value(const Type* type, std::uint64_t bits);
