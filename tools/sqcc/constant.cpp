#include "tools/sqcc/constant.h"

namespace {

std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

std::int64_t truncate(const Type* type, std::int64_t v) {
    if (type->kind == TypeKind::Bool) return v != 0;
    if (type->kind == TypeKind::Char)
        return type->is_unsigned ? static_cast<std::int64_t>(static_cast<unsigned char>(v))
                                 : static_cast<std::int64_t>(static_cast<signed char>(v));
    return v;
}

bool binary(const Node* e, std::int64_t a, std::int64_t b, std::int64_t& out) {
    auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
    const std::string& op = e->op;
    bool u = e->type->is_unsigned;
    bool compare_unsigned = e->value != 0;
    if (op == "+") out = wrap(ua + ub);
    else if (op == "-") out = wrap(ua - ub);
    else if (op == "*") out = wrap(ua * ub);
    else if (op == "/" || op == "%") {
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

bool const_eval(const Node* e, std::int64_t& value) {
    std::int64_t a, b;
    switch (e->kind) {
    case NodeKind::Number: value = e->value; return true;
    case NodeKind::Binary:
        if (e->type->kind == TypeKind::Pointer) return false;
        if (e->lhs->type->kind == TypeKind::Pointer || e->rhs->type->kind == TypeKind::Pointer) return false;
        return const_eval(e->lhs.get(), a) && const_eval(e->rhs.get(), b) && binary(e, a, b, value);
    case NodeKind::Neg:
        if (!const_eval(e->lhs.get(), a)) return false;
        value = wrap(0 - static_cast<std::uint64_t>(a));
        return true;
    case NodeKind::BitNot:
        if (!const_eval(e->lhs.get(), a)) return false;
        value = ~a;
        return true;
    case NodeKind::Not:
        if (!const_eval(e->lhs.get(), a)) return false;
        value = !a;
        return true;
    case NodeKind::LogAnd:
    case NodeKind::LogOr:
        if (!const_eval(e->lhs.get(), a) || !const_eval(e->rhs.get(), b)) return false;
        value = e->kind == NodeKind::LogAnd ? (a && b) : (a || b);
        return true;
    case NodeKind::Cond:
        if (!const_eval(e->cond.get(), a)) return false;
        return const_eval(a ? e->lhs.get() : e->rhs.get(), value);
    case NodeKind::Cast:
        if (!is_scalar(e->type) || !is_scalar(e->lhs->type) || e->lhs->type->kind == TypeKind::Pointer) return false;
        if (!const_eval(e->lhs.get(), a)) return false;
        value = truncate(e->type, a);
        return true;
    default: return false;
    }
}
