// Expressions, by precedence, down to the primary ones.
#include "tools/sqcc/c_parser.h"
#include "tools/sqcc/format_checks.h"

#include <algorithm>

namespace sqcc_parser {

// Builds a Var reference typed with the variable's declared type; primary may replace that type
// afterwards with the symbol's own view of it.
NodePtr Parser::var_node(Variable* v, const SourcePos& pos) {
    NodePtr n = node(NodeKind::Var, pos);
    n->var = v;
    n->type = v->type;
    return n;
}

// Builds a Member access that takes ownership of base as its lhs; m is kept as a pointer rather
// than copied, and the node's type is the member's type.
NodePtr Parser::member_node(NodePtr base, const Member* m, const SourcePos& pos) {
    NodePtr n = node(NodeKind::Member, pos);
    n->type = m->type;
    n->member = m;
    n->lhs = std::move(base);
    return n;
}

// Every node factory goes through here: a fresh node with only kind and position set, leaving type
// and children to the caller.
NodePtr Parser::node(NodeKind kind, const SourcePos& pos) {
    NodePtr n = std::make_unique<Node>();
    n->kind = kind;
    n->pos = pos;
    return n;
}

// Parses at conditional precedence, so a top-level comma is not part of a constant expression. An
// already-reported bad expression yields 0 with no new message; a non-constant one is reported
// once at its start and also yields 0, so callers always get a value and parsing continues.
std::int64_t Parser::constant_expression() {
    SourcePos pos = peek().pos;
    NodePtr e = conditional();
    std::int64_t v;
    if (is_bad(e.get())) return 0;
    if (!const_eval(e.get(), v)) {
        error(pos, "expression is not an integer constant");
        return 0;
    }
    return v;
}

// With no type given the literal is int; enum constants, folded ! results and narrow character
// constants rely on that default.
NodePtr Parser::number(std::int64_t v, const SourcePos& pos, Type* type) {
    NodePtr n = node(NodeKind::Number, pos);
    n->value = v;
    n->type = type ? type : int_;
    return n;
}

// Left-associative: a, b, c becomes Comma(Comma(a, b), c). Only the right side is made an rvalue,
// since the left's value is discarded, and the node takes the right side's type.
NodePtr Parser::expression() {
    NodePtr e = assignment();
    while (is(",")) {
        SourcePos pos = next().pos;
        NodePtr c = node(NodeKind::Comma, pos);
        c->lhs = std::move(e);
        c->rhs = rvalue(assignment());
        c->type = c->rhs->type;
        e = std::move(c);
    }
    return e;
}

NodePtr Parser::assignment() {
    Nesting nesting(*this);
    NodePtr lhs = conditional();
    static const char* const compound[] = {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    // Plain = recurses into assignment for its right side, so a = b = c groups as a = (b = c).
    if (is("=")) {
        SourcePos pos = next().pos;
        return assign(std::move(lhs), assignment(), pos);
    }
    // Each compound operator is tried in turn; at most one matches, and the function returns from
    // inside the loop once it has consumed that token.
    for (const char* op : compound) {
        if (!is(op)) continue;
        SourcePos pos = next().pos;
        NodePtr rhs = rvalue(assignment());
        if (!check_lvalue(lhs.get(), pos, "left operand of assignment") || is_bad(rhs.get())) return error_node(pos);
        // Drops the trailing '=': for "<<=" the length is 3, so bin is the first two characters,
        // "<<".
        std::string bin(op, std::char_traits<char>::length(op) - 1);
        // Checked and typed as lhs op rhs, with lhs evaluated once.
        NodePtr stand_in = std::make_unique<Node>();
        // A throwaway Var of lhs's type lets binary apply its usual conversions and checks without
        // consuming or duplicating the real lhs tree; dummy lives only in this iteration and typed
        // is destroyed when it returns, so only the parts moved out of typed survive.
        stand_in->kind = NodeKind::Var;
        stand_in->type = lhs->type;
        stand_in->pos = lhs->pos;
        Variable dummy;
        stand_in->var = &dummy;
        NodePtr typed = binary(bin, std::move(stand_in), std::move(rhs), pos);
        if (is_bad(typed.get())) return typed;
        // Rejects results a compound assignment cannot store: a pointer left side whose operation
        // gives a non-pointer, e.g. p -= q giving a difference, and any result binary turned into
        // something other than a Binary node.
        if ((lhs->type->kind == TypeKind::Pointer && typed->type->kind != TypeKind::Pointer) ||
            typed->kind != NodeKind::Binary)
            return bad(pos, "invalid operands to binary " + bin);
        NodePtr n = node(NodeKind::CompoundAssign, pos);
        n->op = bin;
        n->type = lhs->type;
        // typed is lhs' op rhs' with conversions: keep its right operand and operation type.
        n->rhs = std::move(typed->rhs);
        n->init = number(0, pos, typed->type);  // carries the operation's type
        if (typed->kind == NodeKind::Binary && typed->value) n->init->value = typed->value;  // pointer scale
        // lhs is moved in last because the checks and the type taken above still read it.
        n->lhs = std::move(lhs);
        return n;
    }
    // No assignment operator follows, so the conditional is returned unchanged and may still be an
    // lvalue.
    return lhs;
}

// The else branch recurses into conditional, so a ? b : c ? d : e groups to the right, while the
// middle operand may be a full comma expression.
NodePtr Parser::conditional() {
    NodePtr c = logical_or();
    if (!is("?")) return c;
    SourcePos pos = next().pos;
    c = scalar_condition(std::move(c));
    NodePtr a = rvalue(expression());
    expect(":");
    NodePtr b = rvalue(conditional());
    if (is_bad(c.get()) || is_bad(a.get()) || is_bad(b.get())) return error_node(pos);
    NodePtr n = node(NodeKind::Cond, pos);
    Type* type;
    // Result type: two arithmetic operands give the usual arithmetic conversion (int and double
    // give double); a pointer with a pointer or null constant gives the pointer side's type, a's
    // when both are pointers; two voids give void; identical structs give that struct.
    if (is_arithmetic(a->type) && is_arithmetic(b->type)) {
        type = arithmetic_type(a->type, b->type);
    } else if (a->type->kind == TypeKind::Pointer && (b->type->kind == TypeKind::Pointer || is_null_constant(b.get()))) {
        type = a->type;
    } else if (b->type->kind == TypeKind::Pointer && is_null_constant(a.get())) {
        type = b->type;
    } else if (a->type->kind == TypeKind::Void && b->type->kind == TypeKind::Void) {
        type = void_;
    } else if (a->type->kind == TypeKind::Struct && same_type(a->type, b->type)) {
        type = a->type;
    } else {
        return bad(pos, "type mismatch in conditional expression");
    }
    // A constant condition with two literal branches folds to the chosen branch cast to the result
    // type, e.g. 1 ? 2 : 3.0 gives the literal 2 as double; the other branch is dropped.
    std::int64_t v;
    if (const_eval(c.get(), v) && a->kind == NodeKind::Number && b->kind == NodeKind::Number)
        return cast(v ? std::move(a) : std::move(b), type);
    n->cond = std::move(c);
    // Void branches stay uncast; otherwise both arms are converted to the common type so each
    // produces the same kind of value.
    n->lhs = type->kind == TypeKind::Void ? std::move(a) : cast(std::move(a), type);
    n->rhs = type->kind == TypeKind::Void ? std::move(b) : cast(std::move(b), type);
    n->type = type;
    return n;
}

NodePtr Parser::logical_or() {
    NodePtr e = logical_and();
    // Left-associative: each || joins the chain so far with the next && operand, so a || b || c is
    // (a || b) || c.
    while (is("||")) {
        SourcePos pos = next().pos;
        e = logical(NodeKind::LogOr, std::move(e), logical_and(), pos);
    }
    return e;
}

NodePtr Parser::logical_and() {
    NodePtr e = bit_or();
    while (is("&&")) {
        SourcePos pos = next().pos;
        e = logical(NodeKind::LogAnd, std::move(e), bit_or(), pos);
    }
    return e;
}

NodePtr Parser::bit_or() {
    NodePtr e = bit_xor();
    // The three bitwise levels nest & inside ^ inside |, each left-associative, with all typing
    // and conversions left to binary.
    while (is("|")) {
        SourcePos pos = next().pos;
        e = binary("|", std::move(e), bit_xor(), pos);
    }
    return e;
}

NodePtr Parser::bit_xor() {
    NodePtr e = bit_and();
    while (is("^")) {
        SourcePos pos = next().pos;
        e = binary("^", std::move(e), bit_and(), pos);
    }
    return e;
}

NodePtr Parser::bit_and() {
    NodePtr e = equality();
    while (is("&")) {
        SourcePos pos = next().pos;
        e = binary("&", std::move(e), equality(), pos);
    }
    return e;
}

NodePtr Parser::equality() {
    NodePtr e = relational();
    // The operator text comes straight from the consumed token and is passed to binary, which does
    // the typing for ==, != and the levels below.
    while (is("==") || is("!=")) {
        const CToken& t = next();
        e = binary(t.text, std::move(e), relational(), t.pos);
    }
    return e;
}

NodePtr Parser::relational() {
    NodePtr e = shift();
    while (is("<") || is(">") || is("<=") || is(">=")) {
        const CToken& t = next();
        e = binary(t.text, std::move(e), shift(), t.pos);
    }
    return e;
}

NodePtr Parser::shift() {
    NodePtr e = additive();
    while (is("<<") || is(">>")) {
        const CToken& t = next();
        e = binary(t.text, std::move(e), additive(), t.pos);
    }
    return e;
}

NodePtr Parser::additive() {
    NodePtr e = multiplicative();
    // Additive calls multiplicative for each operand, so in 1 + 2 * 3 the product is parsed first
    // as the right operand.
    while (is("+") || is("-")) {
        const CToken& t = next();
        e = binary(t.text, std::move(e), multiplicative(), t.pos);
    }
    return e;
}

NodePtr Parser::multiplicative() {
    NodePtr e = cast_expression();
    while (is("*") || is("/") || is("%")) {
        const CToken& t = next();
        e = binary(t.text, std::move(e), cast_expression(), t.pos);
    }
    return e;
}

NodePtr Parser::cast_expression() {
    Nesting nesting(*this);
    // A '(' starts a cast only when the next token begins a type name; otherwise unary and primary
    // treat it as a parenthesised expression. (T){...} is a compound literal, which then takes
    // postfix operators like any primary.
    if (is("(") && starts_type(1)) {
        SourcePos pos = next().pos;
        Type* to = type_name_();
        expect(")");
        if (is("{")) return postfix_of(compound_literal(to, pos));
        NodePtr e = rvalue(cast_expression());
        if (is_bad(e.get())) return e;
        // Casts to struct or array are refused, and every non-void target needs a scalar operand;
        // a cast to void accepts anything, structs included.
        if (to->kind == TypeKind::Struct || to->kind == TypeKind::Array)
            return bad(pos, "conversion to non-scalar type requested");
        if (to->kind != TypeKind::Void && !is_scalar(e->type))
            return bad(pos, "conversion from '" + type_name(e->type) + "' to '" + type_name(to) + "'");
        // A void cast is built directly rather than through cast, keeping the operand for its side
        // effects under void type.
        if (to->kind == TypeKind::Void) {
            NodePtr c = node(NodeKind::Cast, pos);
            c->type = void_;
            c->lhs = std::move(e);
            return c;
        }
        return cast(std::move(e), to);
    }
    return unary();
}

NodePtr Parser::unary() {
    Nesting nesting(*this);
    const CToken& t = peek();
    SourcePos pos = t.pos;
    // Prefix ++ and -- share the PreInc kind and differ only in the operator text passed; the
    // operand is parsed by unary, not cast_expression.
    if (accept("++")) return increment(NodeKind::PreInc, unary(), "+", pos);
    if (accept("--")) return increment(NodeKind::PreInc, unary(), "-", pos);
    if (accept("&")) {
        NodePtr e = cast_expression();
        if (is_bad(e.get())) return e;
        // &f on a function name becomes the same pointer value the bare name decays to through
        // rvalue.
        if (e->kind == NodeKind::FuncRef) return rvalue(std::move(e));
        // &(T){...} takes the address of the literal's object; literal_address pushes the &
        // through any comma chain of initialisation steps.
        if (is_compound_literal(e.get())) {
            Type* pointer = pointer_to(e->type);
            return literal_address(std::move(e), pointer);
        }
        // Only names, dereferences, members and string literals have addresses here; &(a + 1) or
        // &3 is refused.
        if (e->kind != NodeKind::Var && e->kind != NodeKind::Deref && e->kind != NodeKind::Member &&
            e->kind != NodeKind::String)
            return bad(pos, "lvalue required as unary '&' operand");
        if (e->kind == NodeKind::Member && e->member->bit_width)
            return bad(pos, "cannot take address of bit-field '" + e->member->name + "'");
        if (e->kind == NodeKind::Var) e->var->address_taken = true;
        mark_address_taken(e.get());
        NodePtr n = node(NodeKind::AddressOf, pos);
        n->type = pointer_to(e->type);
        n->lhs = std::move(e);
        return n;
    }
    if (accept("*")) {
        NodePtr e = cast_expression();
        if (is_bad(e.get())) return e;
        // Dereferencing a function designator returns it unchanged, so (*f)() and (**f)() name the
        // same f; a function pointer gets a Deref of function type, which the next * then leaves
        // as is.
        if (e->type->kind == TypeKind::Function) return e;  // *f is f
        if (e->type->kind == TypeKind::Pointer && e->type->base->kind == TypeKind::Function) {
            NodePtr n = node(NodeKind::Deref, pos);
            n->type = e->type->base;
            n->lhs = std::move(e);
            return n;
        }
        return deref(std::move(e), pos);
    }
    // Unary plus only promotes: +c on a byte-typed operand yields a cast to the promoted type.
    if (accept("+")) {
        NodePtr e = rvalue(cast_expression());
        if (is_bad(e.get())) return e;
        if (!is_arithmetic(e->type)) return bad(pos, "wrong type argument to unary plus");
        Type* type = promoted(e->type);
        return cast(std::move(e), type);
    }
    if (accept("-")) {
        NodePtr e = rvalue(cast_expression());
        if (is_bad(e.get())) return e;
        if (!is_arithmetic(e->type)) return bad(pos, "wrong type argument to unary minus");
        Type* type = promoted(e->type);
        double d;
        // If the operand evaluates as a floating constant the negation folds to a floating
        // literal; otherwise an integer literal is negated through uint64_t so the most negative
        // value wraps instead of overflowing.
        if (const_eval_float(e.get(), d)) return floating_number(-d, pos, type);
        if (e->kind == NodeKind::Number) return number(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(e->value)), pos, type);
        NodePtr n = node(NodeKind::Neg, pos);
        n->type = type;
        n->lhs = std::move(e);
        return n;
    }
    if (accept("~")) {
        NodePtr e = rvalue(cast_expression());
        if (is_bad(e.get())) return e;
        if (!is_integer(e->type)) return bad(pos, "wrong type argument to bit-complement");
        Type* type = promoted(e->type);
        // ~ on a literal folds on the 64-bit value: ~0 gives -1 with the promoted type.
        if (e->kind == NodeKind::Number) return number(~e->value, pos, type);
        NodePtr n = node(NodeKind::BitNot, pos);
        n->type = type;
        n->lhs = std::move(e);
        return n;
    }
    if (accept("!")) {
        // ! accepts any scalar; an integer literal folds to 0 or 1 of type int, while a floating
        // literal is left to a Not node.
        NodePtr e = scalar_condition(cast_expression());
        if (is_bad(e.get())) return e;
        if (e->kind == NodeKind::Number && !is_floating(e->type)) return number(!e->value, pos);
        NodePtr n = node(NodeKind::Not, pos);
        n->type = int_;
        n->lhs = std::move(e);
        return n;
    }
    if (accept("sizeof")) {
        Type* type;
        // sizeof (type) is taken only when the parenthesis opens a type name; sizeof (x) goes
        // through unary, whose primary parses the parentheses. The operand expression is parsed
        // only for its type and then dropped, except when handed to vla_size.
        if (is("(") && starts_type(1)) {
            ++i_;
            type = type_name_();
            expect(")");
        } else {
            NodePtr e = unary();
            type = e->type;
            if (type->vla_count) return vla_size(type, pos);
        }
        if (type == error_) return error_node(pos);
        if (type->kind == TypeKind::Function) return bad(pos, "invalid application of 'sizeof' to a function type");
        if (type->kind == TypeKind::Void) return bad(pos, "invalid application of 'sizeof' to a void type");
        // A negative length marks an array with no known bound; such arrays and structs without a
        // definition have no size and are refused.
        if ((type->kind == TypeKind::Struct && !type->complete) || (type->kind == TypeKind::Array && type->length < 0))
            return bad(pos, "invalid application of 'sizeof' to incomplete type '" + type_name(type) + "'");
        // The size is an ulong_ literal, so sizeof always yields an unsigned constant.
        return number(size_of(type), pos, ulong_);
    }
    if (accept("_Alignof") || accept("__alignof__")) {
        // Only the parenthesised type-name form is accepted for _Alignof and __alignof__.
        expect("(");
        Type* type = type_name_();
        expect(")");
        return number(align_of(type), pos, ulong_);
    }
    return postfix();
}

NodePtr Parser::literal_address(NodePtr e, Type* type) {
    // (init, ..., object): the object's address after its initialisation.
    if (e->kind != NodeKind::Comma) {
        // The chain ends in the literal's Var, which is flagged as address-taken before being
        // wrapped.
        e->var->address_taken = true;
        NodePtr a = node(NodeKind::AddressOf, e->pos);
        a->type = type;
        a->lhs = std::move(e);
        return a;
    }
    // Recurse to the end of the chain and retype each Comma with the pointer type, since a comma's
    // type is its right side's.
    e->rhs = literal_address(std::move(e->rhs), type);
    e->type = type;
    return e;
}

bool Parser::is_compound_literal(const Node* e) {
    while (e->kind == NodeKind::Comma) e = e->rhs.get();
    return e->kind == NodeKind::Var && e->var->name == "__literal" && !e->var->is_global;
}

NodePtr Parser::compound_literal(Type* type, const SourcePos& pos) {
    if (type->kind == TypeKind::Function || type->kind == TypeKind::Void ||
        (type->kind == TypeKind::Struct && !type->complete))
        fail(pos, "compound literal has invalid type");
    Variable* v = new_variable("__literal", type, pos);
    // Marked used at once, since the object is reached only through this expression.
    v->used = true;
    if (!fn_) {
        // At file scope: an object with static storage and a constant initialiser.
        v->is_global = true;
        v->defined = true;
        // Each file-scope literal gets its own label from unique_label, so two identical literals
        // are still distinct objects.
        v->label = unique_label(prog_, "cc_literal");
        prog_.globals.push_back(v);
        global_initializer(v);
        return var_node(v, pos);
    }
    // In a block: a local set each time the expression is evaluated, then
    // named.
    fn_->locals.push_back(v);
    std::vector<NodePtr> steps;
    local_initializer(v, pos, steps);
    NodePtr e = var_node(v, pos);
    // local_initializer gives the steps in order; wrapping from last to first makes the first step
    // outermost, so steps s1, s2 become Comma(s1, Comma(s2, v)) and run before the object is
    // named. Only each step's lhs is kept.
    for (auto s = steps.rbegin(); s != steps.rend(); ++s) {
        NodePtr c = node(NodeKind::Comma, pos);
        c->lhs = std::move((*s)->lhs);
        c->rhs = std::move(e);
        c->type = c->rhs->type;
        e = std::move(c);
    }
    return e;
}

// Postfix operators bind tighter than any prefix, so they apply to primary's result before unary
// sees it.
NodePtr Parser::postfix() { return postfix_of(primary()); }

NodePtr Parser::postfix_of(NodePtr e) {
    while (true) {
        SourcePos pos = peek().pos;
        if (accept("[")) {
            NodePtr index = expression();
            expect("]");
            NodePtr base = rvalue(std::move(e));
            index = rvalue(std::move(index));
            // Subscripts accept either order: i[a] swaps so the pointer side is the base. The
            // result is rebuilt as *(base + index), so element scaling comes from binary.
            if (!is_pointer_like(base->type) && is_pointer_like(index->type)) std::swap(base, index);
            if (is_bad(base.get()) || is_bad(index.get()))
                e = error_node(pos);
            else if (base->type->kind != TypeKind::Pointer)
                e = bad(pos, "subscripted value is neither array nor pointer");
            else if (!is_integer(index->type))
                e = bad(index->pos, "array subscript is not an integer");
            else
                e = deref(binary("+", std::move(base), std::move(index), pos), pos);
        } else if (is("(")) {
            // Only '(' is skipped here; call consumes the arguments and the closing ')'.
            ++i_;
            e = call(std::move(e), pos);
        } else if (accept(".")) {
            if (is_bad(e.get())) {
                // The member name is consumed on every error path so parsing resumes after it.
                identifier("a member name");
            } else if (e->type->kind != TypeKind::Struct) {
                identifier("a member name");
                e = bad(pos, "request for member in something not a structure");
            } else {
                e = member(std::move(e), pos);
            }
        } else if (accept("->")) {
            NodePtr p = rvalue(std::move(e));
            if (is_bad(p.get())) {
                identifier("a member name");
                e = std::move(p);
            } else if (p->type->kind != TypeKind::Pointer || p->type->base->kind != TypeKind::Struct) {
                identifier("a member name");
                e = bad(pos, "invalid type argument of '->' (have '" + type_name(p->type) + "')");
            } else {
                // p->m is built as (*p).m.
                e = member(deref(std::move(p), pos), pos);
            }
        } else if (is("++") || is("--")) {
            // Postfix ++ and -- share the PostInc kind and differ only in the operator text.
            std::string op = next().text == "++" ? "+" : "-";
            e = increment(NodeKind::PostInc, std::move(e), op, pos);
        } else {
            return e;
        }
    }
}

NodePtr Parser::member(NodePtr e, const SourcePos& pos) {
    // Searches the struct's members by name; the first match wins. An incomplete struct is
    // reported before any search, and an unknown name is reported at the name token, not at the
    // '.' or '->'.
    SourcePos npos = peek().pos;
    std::string name = identifier("a member name");
    Type* st = e->type;
    if (!st->complete) return bad(pos, "invalid use of incomplete type '" + type_name(st) + "'");
    for (const Member& m : st->members)
        if (m.name == name) return member_node(std::move(e), &m, pos);
    return bad(npos, "'" + type_name(st) + "' has no member named '" + name + "'");
}

NodePtr Parser::call(NodePtr callee, const SourcePos& pos) {
    NodePtr n = node(NodeKind::Call, pos);
    Type* ft = nullptr;
    // A direct FuncRef keeps its function type; anything else is made an rvalue and must be a
    // pointer to function.
    if (callee->kind == NodeKind::FuncRef) {
        ft = callee->type;
    } else {
        callee = rvalue(std::move(callee));
        if (callee->type->kind == TypeKind::Pointer && callee->type->base->kind == TypeKind::Function)
            ft = callee->type->base;
        else if (!is_bad(callee.get()))
            error(pos, "called object is not a function or function pointer");
    }
    if (!ft) {
        // The arguments are still checked.
        for (std::size_t k = 0; !accept(")"); ++k) {
            if (k > 0) expect(",");
            // Each argument is parsed only to move the cursor past ')', so no further messages
            // come from this call's type.
            assignment();
        }
        return error_node(pos);
    }
    std::string name = callee->kind == NodeKind::FuncRef ? "'" + callee->func->name + "'" : "function";
    std::size_t k = 0;
    bool too_many = false;
    // Arguments matching a parameter are converted as if assigned to it; extras to variadic or
    // unprototyped functions are rvalues with byte types promoted to int and float to double.
    // too_many keeps each call to one excess-argument message.
    while (!accept(")")) {
        if (k > 0) expect(",");
        NodePtr arg = assignment();
        if (k < ft->params.size()) {
            std::string what = "passing argument " + std::to_string(k + 1);
            if (callee->kind == NodeKind::FuncRef) what += " of " + name;
            arg = convert_for_assignment(std::move(arg), ft->params[k], what);
        } else if (ft->variadic || ft->unprototyped) {
            arg = rvalue(std::move(arg));
            // k counts from 0, so with one fixed parameter and a limit of N, the first argument
            // flagged is number N + 2.
            if (ft->variadic && k >= ft->params.size() + max_variadic_words && !too_many) {
                too_many = true;
                error(arg->pos, "too many arguments to variadic function " + name);
            }
            if (arg->type->kind == TypeKind::Struct)
                error(arg->pos, "passing a struct by value to a variadic function is not supported");
            if (arg->type->kind == TypeKind::Void) error(arg->pos, "invalid use of void expression");
            if (is_byte(arg->type)) arg = cast(std::move(arg), int_);
            if (arg->type->kind == TypeKind::Float) arg = cast(std::move(arg), double_);
        } else if (!too_many) {
            too_many = true;
            error(arg->pos, "too many arguments to function " + name);
        }
        n->list.push_back(std::move(arg));
        ++k;
    }
    // Too few arguments is an error only for prototyped functions; an unprototyped one takes
    // whatever is passed.
    if (k < ft->params.size() && !ft->unprototyped) error(callee->pos, "too few arguments to function " + name);
    // Format-string checks run only for direct calls by name, since only then is the callee known.
    if (callee->kind == NodeKind::FuncRef) check_format_call(callee->func->name, ft, n->list, error_, prog_.diagnostics);
    n->type = ft->base;
    n->lhs = std::move(callee);
    // Inside a function, direct callees are recorded by label, __sq_setjmp sets calls_setjmp, and
    // any other callee sets calls_indirect; calls at file scope record nothing.
    if (fn_) {
        if (n->lhs->kind == NodeKind::FuncRef) {
            fn_->callees.push_back(n->lhs->func->label);
            if (n->lhs->func->name == "__sq_setjmp") fn_->calls_setjmp = true;
        }
        else
            fn_->calls_indirect = true;
    }
    return n;
}

NodePtr Parser::primary() {
    const CToken& t = peek();
    SourcePos pos = t.pos;
    check_unsupported(t);
    if (accept("(")) {
        if (is("{")) return statement_expression(pos);
        NodePtr e = expression();
        expect(")");
        // The flag marks the source parentheses on the inner expression itself; no grouping node
        // is made.
        e->parenthesized = true;
        return e;
    }
    if (t.kind == CTokenKind::Number && t.is_float) {
        ++i_;
        // Floating literals go through the same integer value field, typed float_ for a
        // single-precision token and double_ otherwise.
        return number(static_cast<std::int64_t>(t.value), pos, t.is_single ? float_ : double_);
    }
    if (t.kind == CTokenKind::Number) {
        ++i_;
        // An integer literal's type comes only from its suffix flags: 10UL is ulong_, 10L long_,
        // 10U uint_, 10 int_.
        Type* type = t.is_long ? (t.is_unsigned ? ulong_ : long_) : (t.is_unsigned ? uint_ : int_);
        return number(static_cast<std::int64_t>(t.value), pos, type);
    }
    if (t.kind == CTokenKind::Char) {
        ++i_;
        // A wide character constant gets the unit type of its width; a plain one is int.
        if (t.char_width > 1) return number(static_cast<std::int64_t>(t.value), pos, unit_type(t.char_width));
        return number(static_cast<std::int64_t>(t.value), pos);
    }
    if (t.kind == CTokenKind::String) return string_literal(pos);
    if (t.kind == CTokenKind::Identifier && !is_keyword(t.text)) {
        if (t.text == "__builtin_va_arg") return parse_va_arg(pos);
        if (t.text == "__builtin_va_start") return parse_va_start(pos);
        // __func__ becomes a char array holding the enclosing function's name plus a terminator,
        // e.g. main gives char[5]; this happens only inside a function and when the program has
        // not declared that name.
        if ((t.text == "__func__" || t.text == "__FUNCTION__") && fn_ && !find(t.text)) {
            ++i_;
            NodePtr n = node(NodeKind::String, pos);
            n->text = fn_->name;
            n->type = array_of(char_, static_cast<std::int64_t>(fn_->name.size()) + 1);
            return n;
        }
        if (t.text == "__builtin_expect") {
            // The value of its first argument; the hint means nothing here.
            ++i_;
            expect("(");
            NodePtr e = rvalue(assignment());
            expect(",");
            assignment();
            expect(")");
            return e;
        }
        ++i_;
        // The name is looked up after it is consumed, so is("(") sees the following token and a
        // name followed by '(' is reported as an implicit function declaration.
        Symbol* s = find(t.text);
        if (!s) {
            // Each undeclared name is reported once in a function.
            if (undeclared_.insert(t.text).second)
                error(pos, is("(") ? "implicit declaration of function '" + t.text + "'"
                                   : "'" + t.text + "' undeclared");
            return error_node(pos);
        }
        // An enumerator becomes an int literal of its value.
        if (s->is_enum) return number(s->enum_value, pos);
        if (s->typedef_type) return bad(pos, "unexpected type name '" + t.text + "'");
        if (s->var) {
            // first_use keeps only the earliest position, being set only while the variable is
            // still unused.
            if (!s->var->used) s->var->first_use = pos;
            s->var->used = true;
            NodePtr n = var_node(s->var, pos);
            // Another unit's object, as this one declares it (its struct
            // types are this unit's).
            if (s->var_type && !(s->var_type->kind == TypeKind::Array && s->var_type->length < 0)) n->type = s->var_type;
            return n;
        }
        // Any remaining symbol is a function: the reference carries its type and name, and its
        // first use is recorded once, a zero line meaning not yet set.
        NodePtr n = node(NodeKind::FuncRef, pos);
        n->func = s->func;
        n->type = s->func_type;
        n->text = s->func->name;
        s->func->used = true;
        if (s->func->first_use.line == 0) s->func->first_use = pos;
        return n;
    }
    if (accept("_Generic")) return generic_selection(pos);
    if (t.kind == CTokenKind::End) fail(pos, "expected expression before end of input");
    fail(pos, "expected expression before '" + t.text + "'");
}

Type* Parser::unit_type(int width) {
    // Maps a character width in bytes to a unit type: 2 gives u16_, every other width i32_.
    if (width == 2) return u16_;
    return i32_;  // wchar_t; char32_t values are below 2^31 too
}

NodePtr Parser::string_literal(const SourcePos& pos) {
    // Adjacent literals join; one with a prefix makes the whole one wide.
    std::vector<const CToken*> parts;
    int width = 1;
    // Every adjacent String token is consumed; the widest part sets the unit width for the whole
    // literal.
    while (peek().kind == CTokenKind::String) {
        parts.push_back(&next());
        width = std::max(width, parts.back()->char_width);
    }
    std::string text;
    for (const CToken* part : parts) {
        if (width == 1 || part->char_width > 1) {
            text += part->text;
            continue;
        }
        for (char c : part->text) {  // a plain part's bytes as units
            // Each byte of a narrow part is widened by placing width - 1 zero bytes before it:
            // with width 2, 'a' becomes the bytes 0 and 'a'.
            text.append(static_cast<std::size_t>(width - 1), '\0');
            text += c;
        }
    }
    NodePtr n = node(NodeKind::String, pos);
    // Counted before the terminator is padded in: a width-2 "ab" has 4 bytes, so 2 units, and the
    // array type gets 3.
    std::int64_t units = static_cast<std::int64_t>(text.size()) / width;
    // The terminating unit: one zero byte is added where the string is laid out.
    text.append(static_cast<std::size_t>(width - 1), '\0');
    n->text = text;
    n->type = array_of(width == 1 ? char_ : unit_type(width), units + 1);
    return n;
}

NodePtr Parser::statement_expression(const SourcePos& pos) {
    // The block's last item, when it is an expression statement, is taken out as the value;
    // otherwise the node is void. ({ int x = 1; x + 1; }) has type int.
    if (!fn_) fail(pos, "braced-group within expression allowed only inside a function");
    NodePtr block = compound_statement();
    expect(")");
    NodePtr n = node(NodeKind::StmtExpr, pos);
    n->type = void_;
    // Its value is the last statement's, when that is an expression.
    if (!block->list.empty() && block->list.back()->kind == NodeKind::ExprStmt) {
        n->lhs = rvalue(std::move(block->list.back()->lhs));
        block->list.pop_back();
        n->type = n->lhs->type;
    }
    n->then = std::move(block);
    return n;
}

NodePtr Parser::generic_selection(const SourcePos& pos) {
    expect("(");
    // The controlling expression is matched by the type rvalue gives it. Every association is
    // parsed even after a match so the cursor reaches ')'; the first match wins, and default is
    // used only when nothing matches, a later default replacing an earlier one.
    NodePtr control = rvalue(assignment());
    const Type* type = control->type;
    NodePtr chosen, fallback;
    while (accept(",")) {
        if (accept("default")) {
            expect(":");
            fallback = assignment();
            continue;
        }
        Type* t = type_name_();
        expect(":");
        NodePtr e = assignment();
        // int and long are one size here but distinct types, as on the host.
        bool match = same_type(t, type) && (t->kind != TypeKind::Int || t->is_long == type->is_long);
        if (match && !chosen) chosen = std::move(e);
    }
    expect(")");
    if (chosen) return chosen;
    if (fallback) return fallback;
    return bad(pos, "'_Generic' selector of type '" + type_name(type) + "' is not compatible with any association");
}

NodePtr Parser::parse_va_start(const SourcePos& pos) {
    ++i_;
    expect("(");
    NodePtr ap = unary();
    expect(")");
    if (!fn_ || !fn_->type->variadic) return bad(pos, "'va_start' used in function with fixed arguments");
    if (!check_lvalue(ap.get(), pos, "va_start operand")) return error_node(pos);
    NodePtr entry = node(NodeKind::FuncRef, pos);
    entry->func = fn_;
    entry->type = fn_->type;
    NodePtr address = node(NodeKind::AddressOf, pos);
    address->type = pointer_to(fn_->type);
    address->lhs = std::move(entry);
    NodePtr base = cast(std::move(address), pointer_to(char_));
    // Sets ap to the char* view of an address taken from a reference to the enclosing function,
    // minus 16 plus 8 per named parameter; with two named parameters the offset is 32.
    auto offset = static_cast<std::int64_t>(16 + 8 * fn_->type->params.size());
    return assign(std::move(ap), binary("-", std::move(base), number(offset, pos), pos), pos);
}

NodePtr Parser::parse_va_arg(const SourcePos& pos) {
    ++i_;
    expect("(");
    NodePtr ap = assignment();
    expect(",");
    Type* type = type_name_();
    expect(")");
    if (!check_lvalue(ap.get(), pos, "va_arg operand")) return error_node(pos);
    if (!is_scalar(type)) return bad(pos, "va_arg of a non-scalar type is not supported");
    // *(T *)((ap -= 8) + 8 - sizeof(T) ... ): each argument is a word;
    // a byte-sized type is the word's last byte.
    NodePtr step = node(NodeKind::CompoundAssign, pos);
    step->op = "-";
    step->type = ap->type;
    step->init = number(0, pos, ap->type);
    // init holds ap's type and a scale of 1, the layout assignment uses for compound assignments,
    // so the 8 counts bytes rather than elements.
    step->init->value = 1;
    step->rhs = number(8, pos);
    step->lhs = std::move(ap);
    NodePtr at = binary("+", std::move(step), number(16 - size_of(type), pos), pos);
    return deref(cast(std::move(at), pointer_to(type)), pos);
}

}  // namespace sqcc_parser
