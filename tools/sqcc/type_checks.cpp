// Conversions and the checks of operands: the usual conversions, what
// assignment accepts, lvalues, and the binary operators' types.
#include "tools/sqcc/c_parser.h"

#include <algorithm>

namespace sqcc_parser {

std::int64_t Parser::truncate_to(const Type* type, std::int64_t v) { return truncate_constant(type, v); }

// Decays an operand for use as a value. An array becomes an AddressOf node typed as a pointer to
// its element, and a function becomes a pointer to the function. Any other expression comes back
// unchanged. A local array variable is marked address_taken because its address now escapes;
// global arrays are not marked.
NodePtr Parser::rvalue(NodePtr e) {
    // An array-typed compound literal is a Comma node. It is caught before the general array case
    // because it needs literal_address, not a plain AddressOf over the node.
    if (e->type->kind == TypeKind::Array && e->kind == NodeKind::Comma && is_compound_literal(e.get())) {
        Type* element = pointer_to(e->type->base);
        return literal_address(std::move(e), element);
    }
    if (e->type->kind == TypeKind::Array) {
        if (e->kind == NodeKind::Var && !e->var->is_global) e->var->address_taken = true;
        SourcePos pos = e->pos;
        NodePtr a = node(NodeKind::AddressOf, pos);
        a->type = pointer_to(e->type->base);
        a->lhs = std::move(e);
        return a;
    }
    if (e->type->kind == TypeKind::Function) {
        SourcePos pos = e->pos;
        NodePtr a = node(NodeKind::AddressOf, pos);
        a->type = pointer_to(e->type);
        // Only a node that names a function carries func; other function-typed expressions are
        // wrapped without marking anything.
        if (e->func) {
            e->func->address_taken = true;
        }
        a->lhs = std::move(e);
        return a;
    }
    return e;
}

// Converts to a type, folding where it can. A same-typed non-struct operand is only retyped, with
// no Cast node. An integer literal cast to an integer type is narrowed in place by truncate_to.
// Anything else is wrapped in a Cast, and that Cast is then offered to floating folding and, for
// literal operands, to integer folding.
NodePtr Parser::cast(NodePtr e, Type* to) {
    e = rvalue(std::move(e));
    // Struct targets are excluded, so a struct operand always gets a Cast node even when same_type
    // matches it.
    if (same_type(e->type, to) && !(to->kind == TypeKind::Struct)) {
        e->type = to;
        return e;
    }
    std::int64_t v;
    if (e->kind == NodeKind::Number && is_integer(to) && is_integer(e->type) && const_eval(e.get(), v)) {
        e->value = truncate_to(to, v);
        e->type = to;
        return e;
    }
    NodePtr c = node(NodeKind::Cast, e->pos);
    c->type = to;
    c->lhs = std::move(e);
    double d;
    // Floating folding is tried first, so a constant cast to or from a floating type becomes a
    // floating_number node.
    if (const_eval_float(c.get(), d)) return floating_number(d, c->pos, to);
    // Integer folding of the Cast is limited to literal Number operands; other constant
    // subexpressions stay as a Cast node.
    if (c->lhs->kind == NodeKind::Number && is_integer(to) && const_eval(c.get(), v)) return number(v, c->pos, to);
    return c;
}

// Checks a value against the type it is assigned, initialized or returned to. The text in what
// picks the wording of the diagnostics. Any other text is used verbatim in them. Hard mismatches
// return a bad node. Questionable pointer/integer mixes only warn. Every accepted value then goes
// through cast to the target type.
NodePtr Parser::convert_for_assignment(NodePtr e, Type* to, const std::string& what) {
    e = rvalue(std::move(e));
    Type* from = e->type;
    SourcePos pos = e->pos;
    // An operand that is already bad is returned as it is, so one fault does not produce a second
    // diagnostic.
    if (is_bad(e.get())) return e;
    auto subject = [&]() {
        if (what == "assignment") return "assignment to '" + type_name(to) + "' from '" + type_name(from) + "'";
        if (what == "initialization")
            return "initialization of '" + type_name(to) + "' from '" + type_name(from) + "'";
        if (what == "return")
            return "returning '" + type_name(from) + "' from a function with return type '" + type_name(to) + "'";
        return what;
    };
    auto incompatible = [&]() {
        return bad(pos, "incompatible types in " + what + " ('" + type_name(from) + "' to '" + type_name(to) + "')");
    };
    if (to->kind == TypeKind::Struct) {
        // Struct targets need the very same Type object; same_type's cross-unit matching is not
        // consulted here.
        if (from != to) return incompatible();
        return e;
    }
    if (from->kind == TypeKind::Void) return bad(pos, "void value not ignored as it ought to be");
    if (from->kind == TypeKind::Struct) return incompatible();
    if ((to->kind == TypeKind::Pointer && is_floating(from)) || (is_floating(to) && from->kind == TypeKind::Pointer))
        return incompatible();
    // Warnings only. An integer other than a null constant warns when it goes into a pointer.
    // Pointers warn when their pointees differ, unless one pointee is void or both are integers of
    // equal size. For example, int* into unsigned int* is silent when both have the same width,
    // while char* into int* warns because char's size is 1.
    if (to->kind == TypeKind::Pointer) {
        if (is_integer(from) && !is_null_constant(e.get()))
            warn(pos, subject() + " makes pointer from integer without a cast");
        else if (from->kind == TypeKind::Pointer && from->base->kind != TypeKind::Void &&
                 to->base->kind != TypeKind::Void && !same_type(from->base, to->base) &&
                 !(is_integer(from->base) && is_integer(to->base) && size_of(from->base) == size_of(to->base)))
            warn(pos, "incompatible pointer types in " + what);
    } else if (is_integer(to) && from->kind == TypeKind::Pointer && to->kind != TypeKind::Bool) {
        warn(pos, subject() + " makes integer from pointer without a cast");
    }
    // Even after a warning the value is still converted, so the rhs always ends up with the
    // target's type.
    return cast(std::move(e), to);
}

// Accepts only Var, Deref and Member nodes. Returns false and reports one error for the first
// failing rule, tested in this order: not an lvalue or a function, then an array, then a const
// variable. Const-ness reached through Deref or Member is not checked here.
bool Parser::check_lvalue(Node* e, const SourcePos& pos, const std::string& what) {
    if (is_bad(e)) return false;
    bool ok = e->kind == NodeKind::Var || e->kind == NodeKind::Deref || e->kind == NodeKind::Member;
    std::string message;
    if (!ok || e->type->kind == TypeKind::Function)
        message = "lvalue required as " + what;
    else if (e->type->kind == TypeKind::Array)
        message = "assignment to expression with array type";
    else if (e->kind == NodeKind::Var && e->var->is_const)
        message = "assignment of read-only variable '" + e->var->name + "'";
    if (message.empty()) return true;
    error(pos, message);
    return false;
}

// Builds an Assign node typed as the left side. An initialization skips the lvalue check, so a
// const variable can receive its initial value.
NodePtr Parser::assign(NodePtr lhs, NodePtr rhs, const SourcePos& pos, const char* what) {
    bool initialization = std::string(what) == "initialization";
    if (!initialization && !check_lvalue(lhs.get(), pos, "left operand of assignment")) return error_node(pos);
    NodePtr n = node(NodeKind::Assign, pos);
    n->type = lhs->type;
    // The lhs type is read for the conversion before the lhs is moved into the node on the next
    // line.
    n->rhs = convert_for_assignment(std::move(rhs), lhs->type, what);
    n->lhs = std::move(lhs);
    return n;
}

// Both operands go through scalar_condition. The node folds only when both sides are constants;
// for example, 2 && 0 becomes the number 0. A constant left side with a non-constant right side is
// not folded. The result type is int.
NodePtr Parser::logical(NodeKind kind, NodePtr a, NodePtr b, const SourcePos& pos) {
    a = scalar_condition(std::move(a));
    b = scalar_condition(std::move(b));
    if (is_bad(a.get()) || is_bad(b.get())) return error_node(pos);
    std::int64_t x, y;
    if (const_eval(a.get(), x) && const_eval(b.get(), y))
        return number(kind == NodeKind::LogAnd ? (x && y) : (x || y), pos);
    NodePtr n = node(kind, pos);
    n->lhs = std::move(a);
    n->rhs = std::move(b);
    n->type = int_;
    return n;
}

// Type-checks a binary operator after decaying both operands. It sets the node's type and, for
// some operators, a helper value. Both operands are converted when the result is floating, and the
// node is folded to a constant when the evaluators allow.
NodePtr Parser::binary(const std::string& op, NodePtr a, NodePtr b, const SourcePos& pos) {
    a = rvalue(std::move(a));
    b = rvalue(std::move(b));
    if (is_bad(a.get()) || is_bad(b.get())) return error_node(pos);
    Type* ta = a->type;
    Type* tb = b->type;
    NodePtr n = node(NodeKind::Binary, pos);
    n->op = op;
    auto invalid = [&]() {
        return bad(pos, "invalid operands to binary " + op + " (have '" + type_name(ta) + "' and '" +
                            type_name(tb) + "')");
    };
    // Void and struct operands are rejected for every operator before any case is chosen.
    if (ta->kind == TypeKind::Void || tb->kind == TypeKind::Void || ta->kind == TypeKind::Struct ||
        tb->kind == TypeKind::Struct)
        return invalid();
    bool pa = ta->kind == TypeKind::Pointer, pb = tb->kind == TypeKind::Pointer;
    if (op == "+" || op == "-") {
        if (pa && pb) {
            if (op == "+") return invalid();
            // A void pointer on the left may be subtracted from any pointer type.
            if (!same_type(ta->base, tb->base) && ta->base->kind != TypeKind::Void) return invalid();
            // A pointer difference is a long, and value carries the element size for the later
            // division. For example, it is 8 for a pointee of size 8, and 1 for a void pointee,
            // which std::max raises from nothing smaller than 1.
            n->type = long_;
            n->value = std::max<std::int64_t>(1, size_of(ta->base));
        } else if (pa || pb) {
            if (pb && op == "-") return invalid();
            // The operands are swapped so the pointer is always on the left; 3 + p is checked and
            // stored as p + 3.
            if (pb) std::swap(a, b);
            Type* pt = a->type;
            if (pt->base->kind == TypeKind::Struct && !pt->base->complete)
                return bad(pos, "arithmetic on a pointer to an incomplete type");
            n->type = pt;
            n->value = std::max<std::int64_t>(1, size_of(pt->base));
            // The integer operand is widened to long before being scaled by value, the element
            // size.
            b = cast(std::move(b), long_);
        } else {
            n->type = arithmetic_type(ta, tb);
        }
    } else if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") {
        if ((pa && is_floating(tb)) || (pb && is_floating(ta))) return invalid();
        if (is_floating(ta) || is_floating(tb)) {
            // Compared in their common floating type.
            Type* common = arithmetic_type(ta, tb);
            a = cast(std::move(a), common);
            b = cast(std::move(b), common);
        } else if (pa || pb) {
            // A pointer compared with an integer that is not a null constant is an error for
            // ordering operators and only a warning for == and !=.
            if (!(pa && pb) && !is_null_constant(pa ? b.get() : a.get())) {
                if (op != "==" && op != "!=") return invalid();
                warn(pos, "comparison between pointer and integer");
            }
            // In comparisons, value is 1 for pointer operands and for integers whose common type
            // is unsigned, and 0 otherwise.
            n->value = 1;
        } else {
            n->value = arithmetic_type(ta, tb)->is_unsigned ? 1 : 0;
            check_signedness(a.get(), b.get(), pos);
        }
        n->type = int_;
    } else if (op == "*" || op == "/") {
        if (!is_arithmetic(ta) || !is_arithmetic(tb)) return invalid();
        n->type = arithmetic_type(ta, tb);
    } else {
        if (!is_integer(ta) || !is_integer(tb)) return invalid();
        // A shift takes the promoted type of its left operand only, not the common type of both
        // operands.
        n->type = (op == "<<" || op == ">>") ? promoted(ta) : arithmetic_type(ta, tb);
    }
    if (is_floating(n->type)) {
        a = cast(std::move(a), n->type);
        b = cast(std::move(b), n->type);
    }
    n->lhs = std::move(a);
    n->rhs = std::move(b);
    double d;
    if (const_eval_float(n.get(), d)) return floating_number(d, pos, n->type);
    std::int64_t v;
    // Pointer-typed results are never folded into a number.
    if (n->type->kind != TypeKind::Pointer && const_eval(n.get(), v)) return number(v, pos, n->type);
    // This is reached only when the expression did not fold. It warns on integer / or % by a
    // constant zero right operand.
    if ((op == "/" || op == "%") && is_integer(n->type) && const_eval(n->rhs.get(), v) && v == 0)
        warn(pos, "division by zero");
    return n;
}

// Warns when the promoted operands differ in signedness and their common type is unsigned. A
// signed side that is a non-negative constant is allowed: u < 5 is silent, and u < -1 warns.
void Parser::check_signedness(Node* a, Node* b, const SourcePos& pos) {
    bool ua = promoted(a->type)->is_unsigned, ub = promoted(b->type)->is_unsigned;
    if (ua == ub || !arithmetic_type(a->type, b->type)->is_unsigned) return;
    Node* signed_side = ua ? b : a;
    std::int64_t v;
    if (const_eval(signed_side, v) && v >= 0) return;
    warn(pos, "comparison of integer expressions of different signedness: '" + type_name(promoted(a->type)) +
                  "' and '" + type_name(promoted(b->type)) + "'");
}

// The operand must be a non-void pointer. The Deref node takes the pointee type and is one of the
// lvalue kinds that check_lvalue accepts.
NodePtr Parser::deref(NodePtr e, const SourcePos& pos) {
    e = rvalue(std::move(e));
    if (is_bad(e.get())) return e;
    if (e->type->kind != TypeKind::Pointer)
        return bad(pos, "invalid type argument of unary '*' (have '" + type_name(e->type) + "')");
    if (e->type->base->kind == TypeKind::Void) return bad(pos, "dereferencing 'void *' pointer");
    NodePtr n = node(NodeKind::Deref, pos);
    n->type = e->type->base;
    n->lhs = std::move(e);
    return n;
}

// Checks the operand's lvalue-ness first and its scalar type second. op "+" selects the increment
// wording. value is the step size: the pointee size (at least 1) for pointers, and 1 for other
// scalars.
NodePtr Parser::increment(NodeKind kind, NodePtr e, const std::string& op, const SourcePos& pos) {
    if (!check_lvalue(e.get(), pos, std::string(op == "+" ? "increment" : "decrement") + " operand"))
        return error_node(pos);
    if (!is_scalar(e->type))
        return bad(pos, "wrong type argument to " + std::string(op == "+" ? "increment" : "decrement"));
    NodePtr n = node(kind, pos);
    n->op = op;
    n->type = e->type;
    n->value = e->type->kind == TypeKind::Pointer ? std::max<std::int64_t>(1, size_of(e->type->base)) : 1;
    n->lhs = std::move(e);
    return n;
}

}  // namespace sqcc_parser
