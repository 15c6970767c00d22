/*
 * Folds C constant expressions at compile time the way the guest computes them: integers as 64-bit
 * words that truncate_constant wraps to the result type, and floating values as binary64, or
 * binary32 for a float. const_eval and const_eval_float call each other through casts, conditions
 * and floating comparisons. constant_address and constant_lvalue compute the number of an address
 * built on a constant pointer, as in offsetof. Every evaluator returns false as soon as a subtree
 * is not constant, which leaves the whole expression to run time. floating_bits and floating_value
 * convert between a value and the bits a float or double stores.
 */
#include "tools/sqcc/constant.h"

#include <algorithm>
#include <cstring>

// Narrows v to the type's width and signedness by casting it through the matching host type;
// 8-byte integers and every other kind come back unchanged. Example: 300 as an unsigned char gives
// 44, and as a signed char also 44; 0x8000 as a signed 2-byte int gives -32768.
std::int64_t truncate_constant(const Type* type, std::int64_t v) {
    // A _Bool is not truncated: any nonzero value becomes 1, so 256 gives 1, not 0.
    if (type->kind == TypeKind::Bool) return v != 0;
    if (type->kind == TypeKind::Int && type->width == 2)
        return type->is_unsigned ? static_cast<std::int64_t>(static_cast<std::uint16_t>(v))
                                 : static_cast<std::int64_t>(static_cast<std::int16_t>(v));
    if (type->kind == TypeKind::Int && type->width == 4)
        return type->is_unsigned ? static_cast<std::int64_t>(static_cast<std::uint32_t>(v))
                                 : static_cast<std::int64_t>(static_cast<std::int32_t>(v));
    if (type->kind == TypeKind::Char)
        return type->is_unsigned ? static_cast<std::int64_t>(static_cast<unsigned char>(v))
                                 : static_cast<std::int64_t>(static_cast<signed char>(v));
    return v;
}

namespace {

// Arithmetic is done on unsigned words, which wrap on overflow without undefined behaviour; this
// turns the wrapped word back into the signed representation.
std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }


// Applies e's operator to operands that are already folded. It returns false for a zero divisor
// and for an operator it does not know. A nonzero e->value selects an unsigned comparison,
// separately from the unsigned flag of the result type.
bool binary(const Node* e, std::int64_t a, std::int64_t b, std::int64_t& out) {
    auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
    const std::string& op = e->op;
    bool u = e->type->is_unsigned;
    bool compare_unsigned = e->value != 0;
    if (op == "+") out = wrap(ua + ub);
    else if (op == "-") out = wrap(ua - ub);
    else if (op == "*") out = wrap(ua * ub);
    else if (op == "/" || op == "%") {
        // A division by zero is not folded and is left to run time.
        if (b == 0) return false;
        if (u) out = wrap(op == "/" ? ua / ub : ua % ub);
        else if (a == INT64_MIN && b == -1) out = op == "/" ? a : 0;
        else out = op == "/" ? a / b : a % b;
    } else if (op == "&") out = a & b;
    else if (op == "|") out = a | b;
    else if (op == "^") out = a ^ b;
    else if (op == "<<") out = wrap(ua << (ub & 63));
    else if (op == ">>") out = u ? wrap(ua >> (ub & 63)) : a >> (ub & 63);
    else if (op == "==") out = a == b;
    else if (op == "!=") out = a != b;
    else if (op == "<") out = compare_unsigned ? ua < ub : a < b;
    else if (op == ">") out = compare_unsigned ? ua > ub : a > b;
    else if (op == "<=") out = compare_unsigned ? ua <= ub : a <= b;
    else if (op == ">=") out = compare_unsigned ? ua >= ub : a >= b;
    else return false;
    return true;
}

}  // namespace

// For a float the value is rounded to binary32 and its 32 bits are returned in the low half; for a
// double the 64 bits are returned as stored. memcpy copies the bits without breaking aliasing
// rules.
std::uint64_t floating_bits(const Type* type, double value) {
    if (type->kind == TypeKind::Float) {
        auto f = static_cast<float>(value);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The inverse of floating_bits: for a float only the low 32 bits are read, and the upper half is
// ignored.
double floating_value(const Type* type, std::uint64_t bits) {
    if (type->kind == TypeKind::Float) {
        auto low = static_cast<std::uint32_t>(bits);
        float f;
        std::memcpy(&f, &low, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Returns false for a non-floating type, so integer subtrees must be folded with const_eval. Only
// +, -, * and / fold. For a float, both operands and the result are rounded to binary32, so the
// double holds exactly what a single-precision operation on the guest gives.
bool const_eval_float(const Node* e, double& value) {
    if (!is_floating(e->type)) return false;
    bool single = e->type->kind == TypeKind::Float;
    double a, b;
    switch (e->kind) {
    // A floating Number node carries its IEEE bits in value, not its numeric value.
    case NodeKind::Number: value = floating_value(e->type, static_cast<std::uint64_t>(e->value)); return true;
    case NodeKind::Binary:
        if (!const_eval_float(e->lhs.get(), a) || !const_eval_float(e->rhs.get(), b)) return false;
        if (single) {
            auto x = static_cast<float>(a), y = static_cast<float>(b);
            if (e->op == "+") value = x + y;
            else if (e->op == "-") value = x - y;
            else if (e->op == "*") value = x * y;
            else if (e->op == "/") value = x / y;
            else return false;
            return true;
        }
        if (e->op == "+") value = a + b;
        else if (e->op == "-") value = a - b;
        else if (e->op == "*") value = a * b;
        else if (e->op == "/") value = a / b;
        else return false;
        return true;
    case NodeKind::Neg:
        if (!const_eval_float(e->lhs.get(), a)) return false;
        value = -a;
        return true;
    case NodeKind::Cast: {
        std::int64_t i;
        if (is_floating(e->lhs->type)) {
            if (!const_eval_float(e->lhs.get(), a)) return false;
            // A cast to float rounds to binary32; a cast to double keeps the value as it is.
            value = single ? static_cast<float>(a) : a;
            return true;
        }
        if (!is_integer(e->lhs->type) || !const_eval(e->lhs.get(), i)) return false;
        // An unsigned source converts from its unsigned value, so an all-ones 64-bit unsigned
        // becomes about 1.8e19 rather than -1.0.
        if (e->lhs->type->is_unsigned)
            value = single ? static_cast<float>(static_cast<std::uint64_t>(i)) : static_cast<double>(static_cast<std::uint64_t>(i));
        else
            value = single ? static_cast<float>(i) : static_cast<double>(i);
        return true;
    }
    case NodeKind::Cond: {
        std::int64_t c;
        // The condition must fold to an integer, and only the arm it selects needs to be constant.
        if (!const_eval(e->cond.get(), c)) return false;
        return const_eval_float(c ? e->lhs.get() : e->rhs.get(), value);
    }
    default: return false;
    }
}

namespace {

// x op y for floating operands: comparisons, and the truth of each.
bool compare_floats(const std::string& op, double x, double y, std::int64_t& out) {
    if (op == "==") out = x == y;
    else if (op == "!=") out = x != y;
    else if (op == "<") out = x < y;
    else if (op == ">") out = x > y;
    else if (op == "<=") out = x <= y;
    else if (op == ">=") out = x >= y;
    else return false;
    return true;
}

}  // namespace

// constant_address and constant_lvalue call each other, so this one is declared first.
bool constant_lvalue(const Node* e, std::int64_t& value);

// An address built on a constant pointer, as in offsetof's
// &((T *)0)->member: its number.
bool constant_address(const Node* e, std::int64_t& value) {
    std::int64_t n;
    switch (e->kind) {
    case NodeKind::Cast:
        // An integer cast to a pointer starts the chain; for example (T *)0 gives 0.
        if (is_integer(e->lhs->type)) return const_eval(e->lhs.get(), value);
        return e->lhs->type->kind == TypeKind::Pointer && constant_address(e->lhs.get(), value);
    case NodeKind::AddressOf: return constant_lvalue(e->lhs.get(), value);
    case NodeKind::Binary:
        if ((e->op != "+" && e->op != "-") || e->type->kind != TypeKind::Pointer) return false;
        if (!constant_address(e->lhs.get(), value) || !const_eval(e->rhs.get(), n)) return false;
        // The offset n is scaled by the node's value and added or subtracted in unsigned
        // arithmetic. Multiplying by -1 wraps to the same word as a subtraction would. Example:
        // base 0 + 3 with a value of 4 gives 12.
        value = wrap(static_cast<std::uint64_t>(value) +
                     (e->op == "+" ? 1 : -1) * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(e->value));
        return true;
    default: return false;
    }
}

// Gives the address of an lvalue. A member adds its offset to the address of the containing
// object, and *p takes p's constant address. For &((T *)0)->m with m at offset 8, the result is 0
// + 8 = 8.
bool constant_lvalue(const Node* e, std::int64_t& value) {
    if (e->kind == NodeKind::Member) {
        if (!constant_lvalue(e->lhs.get(), value)) return false;
        value += e->member->offset;
        return true;
    }
    return e->kind == NodeKind::Deref && constant_address(e->lhs.get(), value);
}

// Folds integer-typed expressions and refuses any floating-typed e, which belongs to
// const_eval_float. Each arithmetic, negation and cast result is rewrapped to e's type, the way
// the guest would hold it.
bool const_eval(const Node* e, std::int64_t& value) {
    std::int64_t a, b;
    double x, y;
    if (is_floating(e->type)) return false;
    switch (e->kind) {
    case NodeKind::Number: value = e->value; return true;
    case NodeKind::Binary:
        // A comparison of floating operands has an integer result, so it is folded from the two
        // floating values. Any non-comparison operator fails inside compare_floats.
        if (is_floating(e->lhs->type))
            return const_eval_float(e->lhs.get(), x) && const_eval_float(e->rhs.get(), y) &&
                   compare_floats(e->op, x, y, value);
        // Pointer arithmetic and pointer comparisons are not folded here; an address becomes an
        // integer only through the casts below.
        if (e->type->kind == TypeKind::Pointer) return false;
        if (e->lhs->type->kind == TypeKind::Pointer || e->rhs->type->kind == TypeKind::Pointer) return false;
        if (!const_eval(e->lhs.get(), a) || !const_eval(e->rhs.get(), b) || !binary(e, a, b, value)) return false;
        value = truncate_constant(e->type, value);
        return true;
    case NodeKind::Neg:
        if (!const_eval(e->lhs.get(), a)) return false;
        // The negation is done in unsigned arithmetic so that negating INT64_MIN wraps instead of
        // overflowing.
        value = truncate_constant(e->type, wrap(0 - static_cast<std::uint64_t>(a)));
        return true;
    case NodeKind::BitNot:
        if (!const_eval(e->lhs.get(), a)) return false;
        value = truncate_constant(e->type, ~a);
        return true;
    case NodeKind::Not:
        // !x on a floating operand tests it against zero; otherwise the operand must fold as an
        // integer.
        if (const_eval_float(e->lhs.get(), x)) {
            value = x == 0;
            return true;
        }
        if (!const_eval(e->lhs.get(), a)) return false;
        value = !a;
        return true;
    case NodeKind::LogAnd:
    case NodeKind::LogOr:
        // Both operands must be constant, even where evaluation at run time would short-circuit
        // past one of them.
        if (!const_eval(e->lhs.get(), a) || !const_eval(e->rhs.get(), b)) return false;
        value = e->kind == NodeKind::LogAnd ? (a && b) : (a || b);
        return true;
    case NodeKind::Cond:
        if (!const_eval(e->cond.get(), a)) return false;
        return const_eval(a ? e->lhs.get() : e->rhs.get(), value);
    case NodeKind::Cast:
        if (is_floating(e->lhs->type) && is_integer(e->type)) {
            // Only values the integer holds: others are left to run time.
            if (!const_eval_float(e->lhs.get(), x)) return false;
            if (e->type->kind == TypeKind::Bool) {
                value = x != 0;
                return true;
            }
            // A value outside the int64 range fails, and so does NaN because it fails both
            // comparisons. Either case is left for the conversion at run time.
            if (!(x > -9223372036854775808.0 - 1 && x < 9223372036854775808.0)) return false;
            value = static_cast<std::int64_t>(x);
            // A char the value does not fit is the nearest one, as the host's
            // compiler folds it.
            if (e->type->kind == TypeKind::Char) {
                // Example: 300.0 cast to a signed char gives 127, and -5.0 cast to an unsigned
                // char gives 0.
                std::int64_t low = e->type->is_unsigned ? 0 : -128, high = e->type->is_unsigned ? 255 : 127;
                value = std::min(std::max(value, low), high);
            }
            return true;
        }
        // A pointer cast to an integer folds only when the pointer is a constant address, as in
        // (long)&((T *)0)->m.
        if (is_integer(e->type) && e->lhs->type->kind == TypeKind::Pointer) {
            if (!constant_address(e->lhs.get(), a)) return false;
            value = truncate_constant(e->type, a);
            return true;
        }
        // A constant address as a pointer: (int *)(void *)0.
        if (e->type->kind == TypeKind::Pointer) return constant_address(e, value);
        // What remains is a conversion between non-pointer scalars with an integer source,
        // rewrapped to the target type, so (unsigned char)-1 gives 255.
        if (!is_scalar(e->type) || !is_scalar(e->lhs->type) || e->lhs->type->kind == TypeKind::Pointer) return false;
        if (!const_eval(e->lhs.get(), a)) return false;
        value = truncate_constant(e->type, a);
        return true;
    default: return false;
    }
}
