// SUBLEQ idioms: copies, branches and comparisons, memory through
// self-modified operands, bytes, constant factors, conversions and the
// runtime routines.
#include "tools/sqcc/generator.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace sqcc_codegen {

void Generator::sub(const std::string& a, const std::string& b, const std::string& c) {
    code_.push_back({Insn::Subleq, a, b, c});
}

void Generator::jump(const std::string& target) { sub(Z, Z, target); }

void Generator::label(const std::string& name) { code_.push_back({Insn::Label, name, {}, {}}); }

std::string Generator::new_label() { return fn_->label + "@L" + std::to_string(++labels_); }

std::string Generator::temp() {
    int k = temps_++;
    max_temps_ = std::max(max_temps_, temps_);
    return fn_->label + "@t" + std::to_string(k);
}

void Generator::clear(const std::string& w) { sub(w, w); }

// dst = src
void Generator::copy(const Val& src, const std::string& dst) {
    if (src.word == dst) return;
    clear(dst);
    add_to(src, dst);
}

// dst += src
void Generator::add_to(const Val& src, const std::string& dst) {
    if (src.is_number) {
        if (src.number != 0) sub(negated(src.number), dst);
        return;
    }
    if (src.is_const && !options_.relocatable) return sub(pooled("-(" + src.expr + ")"), dst);
    sub(src.word, S);
    sub(S, dst);
    clear(S);
}

void Generator::double_word(const std::string& w) {
    sub(w, S);
    sub(S, w);
    clear(S);
}

// A temp holding v (v itself when it already is a temp of this function).
std::string Generator::into_temp(const Val& v) {
    std::string t = temp();
    copy(v, t);
    return t;
}

// v, or a copy of it to test when another core or the host may write
// its word: SUBLEQ tests a word by subtracting from it, which writes
// the word back and would undo a write made in between (a flag set by
// another core, a key code, a disk's answer).
Val Generator::testable(const Val& v) { return v.shared ? word_val(into_temp(v)) : v; }

// To neg, zero or pos by the sign of x; x is unchanged. (-x tells zero
// from negative but for the most negative word, which x - 1 then tells
// apart from zero.)
void Generator::branch_sign(const std::string& x, const std::string& neg, const std::string& zero,
                 const std::string& pos) {
    std::string le = new_label(), zero_or_min = new_label(), is_zero = new_label();
    sub(Z, x, le);
    jump(pos);
    label(le);
    sub(x, S, zero_or_min);
    sub(S, S, neg);
    label(zero_or_min);
    sub("=1", S, is_zero);
    sub(S, S, neg);
    label(is_zero);
    sub(S, S, zero);
}

// To neg when x < 0, else to other; x is unchanged.
void Generator::branch_negative(const std::string& x, const std::string& neg, const std::string& other) {
    branch_sign(x, neg, other, other);
}

// To yes when x != 0, else to no.
void Generator::branch_nonzero(const std::string& x, const std::string& yes, const std::string& no) {
    branch_sign(x, yes, no, yes);
}

// x <= y (signed) to yes, else to no. Positive operands (the usual
// case) take a short path: their difference cannot overflow.
void Generator::branch_less_equal(const Val& x, const Val& y, const std::string& yes, const std::string& no) {
    if (x.is_number && y.is_number) return jump(x.number <= y.number ? yes : no);
    if (y.is_number) return less_equal_constant(x.word, y.number, yes, no);
    if (x.is_number) {  // k <= y: not y <= k - 1
        if (x.number == std::numeric_limits<std::int64_t>::min()) return jump(yes);
        return less_equal_constant(y.word, x.number - 1, no, yes);
    }
    std::string general = new_label();
    sub(Z, x.word, general);
    sub(Z, y.word, no);
    difference_at_most(x.word, y.word, yes, no);
    label(general);
    std::string same = new_label();
    // Operands of different signs decide by sign; x - y is taken only
    // where it cannot overflow.
    auto sign_of = [&](const Val& v, const std::string& negative, const std::string& nonnegative) {
        if (v.is_number) return jump(v.number < 0 ? negative : nonnegative);
        branch_negative(v.word, negative, nonnegative);
    };
    std::string x_neg = new_label(), x_pos = new_label();
    sign_of(x, x_neg, x_pos);
    label(x_neg);
    sign_of(y, same, yes);
    label(x_pos);
    sign_of(y, no, same);
    label(same);
    difference_at_most(x.word, y.word, yes, no);
}

// To yes when x - y <= 0 (the caller knows it does not overflow), else to no.
void Generator::difference_at_most(const std::string& x, const std::string& y, const std::string& yes,
                        const std::string& no) {
    std::string at_most = new_label();
    sub(x, S);
    sub(S, U);
    clear(S);
    sub(y, U, at_most);
    sub(U, U, no);
    label(at_most);
    sub(U, U, yes);
}

// x <= k to yes, else to no.
void Generator::less_equal_constant(const std::string& x, std::int64_t k, const std::string& yes, const std::string& no) {
    if (k == std::numeric_limits<std::int64_t>::max()) return jump(yes);
    if (k == std::numeric_limits<std::int64_t>::min()) return compare("==", false, word_val(x), number_val(k), yes, no);
    if (k >= 0) {
        // x <= 0 is at most k; for x > 0, k + 1 - x cannot overflow.
        std::string above = new_label();
        sub(Z, x, yes);
        sub(x, S);
        sub(negated(k + 1), S, above);
        sub(S, S, yes);
        label(above);
        sub(S, S, no);
        return;
    }
    // x > 0 is above k < 0; for x <= 0, x - k cannot overflow.
    std::string at_most_zero = new_label();
    sub(Z, x, at_most_zero);
    jump(no);
    label(at_most_zero);
    difference_at_most(x, constant(k), yes, no);
}

Val Generator::flip_sign(const Val& v) {
    if (v.is_number) return number_val(static_cast<std::int64_t>(static_cast<std::uint64_t>(v.number) ^ (std::uint64_t{1} << 63)));
    std::string t = temp();
    copy(v, t);
    sub("=0x8000000000000000", t);
    return word_val(t);
}

void Generator::compare(const std::string& op, bool is_unsigned, Val a, Val b, const std::string& yes, const std::string& no) {
    if (op == "==" || op == "!=") {
        const std::string& on_equal = op == "==" ? yes : no;
        const std::string& on_differ = op == "==" ? no : yes;
        if (b.is_number && b.number == 0 && !a.is_const)
            return branch_nonzero(testable(a).word, on_differ, on_equal);
        std::string d = temp();
        copy(a, d);
        if (b.is_number)
            sub(constant(b.number), d);
        else
            sub(b.word, d);
        return branch_nonzero(d, on_differ, on_equal);
    }
    a = testable(a);
    b = testable(b);
    auto at_most = [&](const Val& x, const Val& y, const std::string& t, const std::string& f) {
        if (is_unsigned) return branch_at_most_unsigned(x, y, t, f);
        branch_less_equal(x, y, t, f);
    };
    if (op == "<=") return at_most(a, b, yes, no);
    if (op == ">=") return at_most(b, a, yes, no);
    if (op == "<") return at_most(b, a, no, yes);
    return at_most(a, b, no, yes);  // >
}

// a op b for floating operands of type: the library's comparison gives -1,
// 0, 1, or 2 when they are unordered (a NaN); > and >= swap the operands.
void Generator::compare_floating(const std::string& op, const Type* type, const Val& a, const Val& b,
                                 const std::string& yes, const std::string& no) {
    std::string name = type->kind == TypeKind::Float ? "__sq_fcmp" : "__sq_dcmp";
    bool swap = op == ">" || op == ">=";
    Val r = call_routine_c(name, swap ? std::vector<Val>{b, a} : std::vector<Val>{a, b});
    if (op == "<" || op == ">") return compare("<=", false, r, number_val(-1), yes, no);
    if (op == "<=" || op == ">=") return compare("<=", false, r, number_val(0), yes, no);
    compare(op, false, r, number_val(0), yes, no);
}

// -v for a floating v: its sign bit flipped (2^63, or 2^31 of a float's bits).
Val Generator::negate_floating(const Val& v, const Type* type) {
    std::string d = temp();
    copy(v, d);
    if (type->kind == TypeKind::Double) {
        sub("=0x8000000000000000", d);
        return word_val(d);
    }
    std::string low = new_label(), high = new_label(), done = new_label();
    less_equal_constant(d, 0x7FFFFFFF, low, high);
    label(low);
    sub("=-0x80000000", d);
    jump(done);
    label(high);
    sub("=0x80000000", d);
    label(done);
    return word_val(d);
}

// x <= y (unsigned) to yes, else to no. Operands below 2^63 and above 0
// (as most are) compare as signed ones, by their difference; others
// with their top bits flipped.
void Generator::branch_at_most_unsigned(const Val& x, const Val& y, const std::string& yes, const std::string& no) {
    auto small = [](const Val& v) { return !v.is_number || v.number > 0; };
    if (small(x) && small(y) && !(x.is_number && y.is_number)) {
        std::string general = new_label();
        if (!x.is_number) sub(Z, x.word, general);
        if (!y.is_number) sub(Z, y.word, general);
        difference_at_most(x.word, y.word, yes, no);
        label(general);
    }
    branch_less_equal(flip_sign(x), flip_sign(y), yes, no);
}

bool Generator::is_comparison(const std::string& op) {
    return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// To yes when e is nonzero, else to no.
void Generator::condition(const Node* e, const std::string& yes, const std::string& no) {
    std::int64_t v;
    if (const_eval(e, v)) return jump(v ? yes : no);
    switch (e->kind) {
    case NodeKind::Not: return condition(e->lhs.get(), no, yes);
    case NodeKind::LogAnd: {
        std::string mid = new_label();
        condition(e->lhs.get(), mid, no);
        label(mid);
        return condition(e->rhs.get(), yes, no);
    }
    case NodeKind::LogOr: {
        std::string mid = new_label();
        condition(e->lhs.get(), yes, mid);
        label(mid);
        return condition(e->rhs.get(), yes, no);
    }
    case NodeKind::Binary:
        if (is_comparison(e->op)) {
            Val a = value(e->lhs.get());
            Val b = value(e->rhs.get());
            if (is_floating(e->lhs->type)) return compare_floating(e->op, e->lhs->type, a, b, yes, no);
            return compare(e->op, e->value != 0, a, b, yes, no);
        }
        break;
    default: break;
    }
    Val x = value(e);
    if (is_floating(e->type)) return compare_floating("!=", e->type, x, number_val(0), yes, no);
    if (x.is_number) return jump(x.number ? yes : no);
    if (x.is_const) return jump(yes);  // an address
    branch_nonzero(testable(x).word, yes, no);
}

Loc Generator::loc_of_variable(const Variable* v) {
    if (v->is_global) return {Loc::Static, v->label};
    if (auto it = vla_of_.find(v); it != vla_of_.end()) return {Loc::Dynamic, it->second};
    if (auto it = word_of_.find(v); it != word_of_.end()) return {Loc::Word, it->second};
    if (auto it = static_of_.find(v); it != static_of_.end()) return {Loc::Static, it->second};
    return {Loc::Dynamic, fn_->label + "@fp", frame_of_.at(v)};
}

Loc Generator::location(const Node* e) {
    switch (e->kind) {
    case NodeKind::Var: return loc_of_variable(e->var);
    case NodeKind::String: return {Loc::Static, intern(e->text)};
    case NodeKind::Deref: {
        const Node* a = e->lhs.get();
        // *p++, *--p: the pointer's word steps in place and the access
        // is offset back to the address it had.
        if ((a->kind == NodeKind::PostInc || a->kind == NodeKind::PreInc) && is_word(a->type)) {
            Loc p = location(a->lhs.get());
            if (p.kind != Loc::Dynamic) {
                step_in_place(p, a->op, a->value);
                std::int64_t back = a->kind == NodeKind::PreInc ? 0 : a->op == "+" ? -a->value : a->value;
                return {Loc::Dynamic, p.where, back};
            }
            Val q = increment(a);
            return {Loc::Dynamic, q.word};
        }
        // p[k], *(p + k): the pointer's word and an offset.
        std::int64_t k;
        if (a->kind == NodeKind::Binary && (a->op == "+" || a->op == "-") && a->type->kind == TypeKind::Pointer &&
            a->lhs->type->kind == TypeKind::Pointer && const_eval(a->rhs.get(), k)) {
            Val base = value(a->lhs.get());
            std::int64_t bytes = static_cast<std::int64_t>(static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(a->value));
            if (a->op == "-") bytes = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(bytes));
            if (base.is_const) return {Loc::Static, "(" + plus(base.expr, bytes) + ")"};
            return {Loc::Dynamic, base.word, bytes};
        }
        Val p = value(a);
        if (p.is_const) return {Loc::Static, p.expr};
        return {Loc::Dynamic, p.word};
    }
    case NodeKind::Member: {
        Loc base = location(e->lhs.get());
        std::int64_t offset = e->member->offset;
        if (base.kind == Loc::Word) throw CompileError(e->pos, "internal error: struct in a word");
        if (base.kind == Loc::Static) {
            base.where = plus(base.where, offset);
        } else {
            base.offset += offset;
        }
        base.bit_offset = e->member->bit_offset;
        base.bit_width = e->member->bit_width;
        return base;
    }
    default: {
        // A struct value that is not an object (c = b = a): its value is
        // its address.
        if (e->type->kind != TypeKind::Struct) throw CompileError(e->pos, "internal error: not an lvalue");
        Val a = value(e);
        if (a.is_const) return {Loc::Static, a.expr};
        return {Loc::Dynamic, a.word};
    }
    }
}

Val Generator::address(const Loc& loc, const SourcePos& pos) {
    if (loc.kind == Loc::Static) return address_val(loc.where);
    if (loc.kind == Loc::Dynamic) {
        if (loc.offset == 0) return word_val(loc.where);
        std::string t = temp();
        copy(word_val(loc.where), t);
        add_to(number_val(loc.offset), t);
        return word_val(t);
    }
    throw CompileError(pos, "internal error: address of a word");
}

// Instruction operands patched to hold loc's address plus adjust[k]:
// S = -(address + a) for each adjustment a in turn, each operand
// cleared and set from it.
void Generator::patch(const std::vector<std::string>& operands, const Loc& loc, const std::vector<std::int64_t>& adjust) {
    std::vector<std::size_t> order(operands.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return adjust[a] < adjust[b]; });
    sub(loc.where, S);
    std::int64_t at = 0;
    for (std::size_t k : order) {
        std::int64_t want = loc.offset + adjust[k];
        if (want != at) sub(constant(want - at), S);
        at = want;
        clear(operands[k]);
        sub(S, operands[k]);
    }
    clear(S);
}

// V = -256 * word(a), a an operand (V zero before).
void Generator::high_bytes(const std::string& a) {
    sub(a, V);
    multiply_in_place(V, 256);
}

const Chain& Generator::chain(std::int64_t goal_x, std::int64_t goal_y) {
    auto key = std::make_pair(goal_x, goal_y);
    if (auto it = chains_.find(key); it != chains_.end()) return it->second;
    const std::int64_t bound = 2 * std::max(std::abs(goal_x), std::abs(goal_y)) + 2, width = 2 * bound + 1;
    auto index = [&](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>((x + bound) * width + y + bound); };
    std::vector<std::int64_t> from(static_cast<std::size_t>(width * width), -1);
    std::vector<std::uint8_t> step(from.size());
    std::vector<std::pair<std::int64_t, std::int64_t>> queue = {{1, 0}};
    from[index(1, 0)] = static_cast<std::int64_t>(index(1, 0));
    for (std::size_t head = 0; head < queue.size() && from[index(goal_x, goal_y)] < 0; ++head) {
        auto [x, y] = queue[head];
        for (std::uint8_t op = 0; op < 4; ++op) {
            std::int64_t w[2] = {x, y};
            int a = op >> 1, b = op & 1;
            w[b] -= w[a];
            if (std::abs(w[b]) > bound || from[index(w[0], w[1])] >= 0) continue;
            from[index(w[0], w[1])] = static_cast<std::int64_t>(index(x, y));
            step[index(w[0], w[1])] = op;
            queue.push_back({w[0], w[1]});
        }
    }
    Chain c;
    for (std::size_t at = index(goal_x, goal_y); at != index(1, 0); at = static_cast<std::size_t>(from[at]))
        c.push_back({step[at] >> 1, step[at] & 1});
    std::reverse(c.begin(), c.end());
    return chains_[key] = c;
}

void Generator::run_chain(const Chain& c, const std::string& x, const std::string& y) {
    for (auto [a, b] : c) sub(a ? y : x, b ? y : x);
}

// w *= k (1 < k <= 256), with S: 14 subtractions for 256 where eight
// doublings take 24.
void Generator::multiply_in_place(const std::string& w, std::int64_t k) { run_chain(chain(k, 0), w, S); }

// Factors small enough for a chain.
bool Generator::chain_factor(std::int64_t k) { return k > 1 && k <= 256; }

// The value at loc; raw: a char's byte as it is (0..255), not sign-extended.
Val Generator::load(const Loc& loc, const Type* type, bool raw) {
    if (loc.kind == Loc::Word) return word_val(loc.where);
    if (loc.bit_width) {
        // A bit-field: its bits of the word, by the C library's routine.
        Loc whole = loc;
        whole.bit_width = 0;
        Val word = load(whole, prog_int());
        return call_routine_c("__sq_bits_get", {word, number_val(loc.bit_offset), number_val(loc.bit_width),
                                                number_val(type->is_unsigned ? 0 : 1)});
    }
    int w = width_of(type);
    if (w == 8) {
        if (loc.kind == Loc::Static) {
            Val v = word_val(loc.where);
            v.shared = true;
            return v;
        }
        std::string get = new_label(), d = temp();
        patch({get}, loc, {0});
        label(get);
        sub("0", S);
        clear(d);
        sub(S, d);
        clear(S);
        return word_val(d);
    }
    std::string d = temp();
    if (loc.kind == Loc::Static) {
        sub(plus(loc.where, w - 8), U);
        sub(plus(loc.where, -8), V);
    } else {
        std::string g1 = new_label(), g2 = new_label();
        patch({g1, g2}, loc, {w - 8, -8});
        label(g1);
        sub("0", U);
        label(g2);
        sub("0", V);
    }
    // d = word(p + w - 8) - 2^(8w) * word(p - 8)
    clear(d);
    sub(U, d);
    subtract_shifted(d, w);
    clear(U);
    if (!raw && is_signed_narrow(type)) sign_extend(d, w);
    return word_val(d);
}

// d -= 2^(8w) * x, where V = -x (V and S zero after): for a byte, the
// product made in S by a chain of 14 subtractions.
void Generator::subtract_shifted(const std::string& d, int w) {
    if (w == 1) {
        run_chain(chain(0, -256), V, S);
    } else {
        for (int k = 0; k < w; ++k) multiply_in_place(V, 256);
        sub(V, S);
        clear(V);
    }
    sub(S, d);
    clear(S);
}

// d (0 .. 2^(8w) - 1) as a signed number of w bytes.
void Generator::sign_extend(const std::string& d, int w) {
    std::string adjust = new_label(), done = new_label();
    std::int64_t half = std::int64_t{1} << (8 * w - 1);
    sub(d, S);
    sub(constant(-half), S, adjust);
    sub(S, S, done);
    label(adjust);
    clear(S);
    sub(constant(2 * half), d);
    label(done);
}

// The bytes (0 .. 2^(8w) - 1) of a value already in its narrow type's range.
Val Generator::byte_of(const Val& v, const Type* type) {
    int w = width_of(type);
    std::int64_t whole = std::int64_t{1} << (8 * w);
    if (v.is_number) return number_val(v.number & (whole - 1));
    if (!is_signed_narrow(type)) return v;
    std::string b = temp(), negative = new_label(), done = new_label();
    copy(v, b);
    sub("=-1", b, negative);
    sub("=1", b, done);
    jump(done);
    label(negative);
    sub(constant(1 - whole), b);
    label(done);
    return word_val(b);
}

// Stores v as type at loc; raw: v is a byte already (0..255).
void Generator::store(const Loc& loc, const Type* type, const Val& v, const SourcePos& pos, bool raw) {
    if (type->kind == TypeKind::Struct) {
        throw CompileError(pos, "internal error: struct store");
    }
    if (loc.kind == Loc::Word) return copy(v, loc.where);
    if (loc.bit_width) {
        // The word with the field's bits replaced by v's low bits.
        Loc whole = loc;
        whole.bit_width = 0;
        if (whole.kind == Loc::Dynamic && !is_temp(whole.where)) whole.where = into_temp(word_val(whole.where));
        Val word = load(whole, prog_int());
        Val updated = call_routine_c("__sq_bits_set", {word, number_val(loc.bit_offset), number_val(loc.bit_width), v});
        return store(whole, prog_int(), updated, pos);
    }
    int w = width_of(type);
    if (w == 8) {
        if (loc.kind == Loc::Static) return copy(v, loc.where);
        std::string wipe = new_label(), put = new_label();
        patch({wipe, wipe + " + 8", put + " + 8"}, loc, {0, 0, 0});
        if (!v.is_number) sub(v.word, S);
        label(wipe);
        sub("0", "0");
        label(put);
        if (v.is_number)
            sub(negated(v.number), "0");
        else
            sub(S, "0");
        clear(S);
        return;
    }
    // The word ending with the last byte: the bytes before, times 2^(8w),
    // plus the value.
    Val b = raw ? v : byte_of(v, type);
    if (loc.kind == Loc::Static) {
        sub(plus(loc.where, -8), V);
        for (int k = 0; k < w; ++k) multiply_in_place(V, 256);
        sub(b.word, V);
        std::string target = plus(loc.where, w - 8);
        clear(target);
        sub(V, target);
        clear(V);
        return;
    }
    std::string get = new_label(), wipe = new_label(), put = new_label();
    patch({get, wipe, wipe + " + 8", put + " + 8"}, loc, {-8, w - 8, w - 8, w - 8});
    label(get);
    sub("0", V);
    for (int k = 0; k < w; ++k) multiply_in_place(V, 256);
    sub(b.word, V);
    label(wipe);
    sub("0", "0");
    label(put);
    sub(V, "0");
    clear(V);
}

// v (of type from) as type to.
Val Generator::convert(const Val& v, const Type* from, const Type* to) {
    if (is_floating(from) || is_floating(to)) return convert_floating(v, from, to);
    if (to->kind == TypeKind::Bool) {
        if (from->kind == TypeKind::Bool) return v;
        if (v.is_number) return number_val(v.number != 0);
        if (v.is_const) return number_val(1);
        std::string yes = new_label(), no = new_label();
        branch_nonzero(testable(v).word, yes, no);
        return one_or_zero(yes, no);
    }
    int w = width_of(to), fw = width_of(from);
    if (w == 8 || to->kind == TypeKind::Pointer) return v;
    bool to_signed = is_signed_narrow(to);
    bool from_signed = !from->is_unsigned && (from->kind == TypeKind::Char || from->kind == TypeKind::Int);
    if (from->kind == TypeKind::Bool) return v;
    // Narrower values fit, unless a negative one goes to an unsigned type.
    if (fw < w && (!from_signed || to_signed)) return v;
    if (fw == w && from_signed == to_signed) return v;
    std::int64_t whole = std::int64_t{1} << (8 * w);
    if (v.is_number) {
        std::int64_t low = v.number & (whole - 1);
        return number_val(to_signed && low >= whole / 2 ? low - whole : low);
    }
    if (fw == w && from_signed) return byte_of(v, from);
    std::string d = temp();
    if (fw == w) {
        copy(v, d);  // unsigned to signed of one width: the top half goes negative
    } else {
        // d = v - 2^(8w) * word(BW - w) after BW = v: the low w bytes (the
        // bytes before BW are S's, zero).
        clear(d);
        sub(v.word, S);
        sub(S, d);
        sub(S, BW);
        clear(S);
        sub(plus(BW, -w), V);
        subtract_shifted(d, w);
        clear(BW);
    }
    if (to_signed) sign_extend(d, w);
    return word_val(d);
}

// Conversions to, from and between the floating types: runtime routines
// of the C library on the values' bits.
Val Generator::convert_floating(const Val& v, const Type* from, const Type* to) {
    if (from->kind == to->kind) return v;
    std::string p = from->kind == TypeKind::Float || (!is_floating(from) && to->kind == TypeKind::Float) ? "__sq_f" : "__sq_d";
    if (to->kind == TypeKind::Bool) {
        Val r = call_routine_c(p + "cmp", {v, number_val(0)});
        std::string yes = new_label(), no = new_label();
        branch_nonzero(r.word, yes, no);
        return one_or_zero(yes, no);
    }
    if (is_floating(from) && is_floating(to))
        return call_routine_c(from->kind == TypeKind::Float ? "__sq_ftod" : "__sq_dtof", {v});
    if (is_floating(to)) {
        bool u = from->kind == TypeKind::Int && from->is_unsigned && width_of(from) == 8;
        return call_routine_c(p + (u ? "fromul" : "froml"), {v});
    }
    if (to->kind == TypeKind::Pointer) throw CompileError({}, "internal error: floating value to a pointer");
    bool u = to->kind == TypeKind::Int && to->is_unsigned && width_of(to) == 8;
    Val r = call_routine_c(p + (u ? "toul" : "tol"), {v});
    return convert(r, prog_int(), to);
}

// A runtime routine on two words: cc_x = -a, cc_y = -b in, -(result) in cc_r.
Val Generator::routine(const std::string& name, const Val& a, const Val& b) {
    sub(a.word, "cc_x");
    sub(b.word, "cc_y");
    return call_routine(name);
}

Val Generator::call_routine(const std::string& name, bool result) {
    std::string back = new_label();
    clear("cc_ret");
    sub(pooled(back), "cc_ret");
    jump(name);
    label(back);
    if (!result) return number_val(0);
    std::string d = temp();
    clear(d);
    sub("cc_r", d);
    clear("cc_r");
    return word_val(d);
}

// v * k in a new temp: a chain from S = -v into it, doublings for larger
// powers of two, else the multiply routine.
Val Generator::scale(const Val& v, std::int64_t k) {
    if (k == 1) return v;
    if (v.is_number) return number_val(static_cast<std::int64_t>(static_cast<std::uint64_t>(v.number) * static_cast<std::uint64_t>(k)));
    int n = power_of_two(k);
    if (!chain_factor(k) && n < 0) return routine("cc_mul", v, number_val(k));
    std::string d = temp();
    if (chain_factor(k)) {
        clear(d);
        sub(v.word, S);
        run_chain(chain(0, -k), S, d);
        return word_val(d);
    }
    copy(v, d);
    for (int i = 0; i < n; ++i) double_word(d);
    return word_val(d);
}

Val Generator::arithmetic(const std::string& op, const Type* type, const Val& a, const Val& b, std::int64_t pointer_scale,
               bool pointer_difference) {
    return fit(word_arithmetic(op, type, a, b, pointer_scale, pointer_difference), type);
}

// A word's result as a narrow integer type computes it: wrapped to its width.
Val Generator::fit(const Val& v, const Type* type) {
    if (type->kind != TypeKind::Int || type->width == 8) return v;
    return convert(v, prog_int(), type);
}

Val Generator::word_arithmetic(const std::string& op, const Type* type, const Val& a, const Val& b,
                               std::int64_t pointer_scale, bool pointer_difference) {
    if (is_floating(type)) {
        static const std::map<std::string, std::string> names = {{"+", "add"}, {"-", "sub"}, {"*", "mul"}, {"/", "div"}};
        return call_routine_c((type->kind == TypeKind::Float ? "__sq_f" : "__sq_d") + names.at(op), {a, b});
    }
    if (op == "+" || op == "-") {
        Val rhs = pointer_scale > 1 && !pointer_difference ? scale(b, pointer_scale) : b;
        if (a.is_const && rhs.is_number) {
            std::int64_t k = op == "+" ? rhs.number : -rhs.number;
            if (a.is_number) return number_val(static_cast<std::int64_t>(static_cast<std::uint64_t>(a.number) + static_cast<std::uint64_t>(k)));
            std::string sum = "(";
            sum += plus(a.expr, k);
            sum += ")";
            return address_val(sum);
        }
        if (op == "+" && !rhs.is_const && rhs.word != b.word) {
            // The scaled index is a new temp: the sum is made in it.
            add_to(a, rhs.word);
            return rhs;
        }
        std::string d = temp();
        copy(a, d);
        if (op == "+")
            add_to(rhs, d);
        else if (rhs.is_number)
            sub(constant(rhs.number), d);
        else
            sub(rhs.word, d);
        if (pointer_difference && pointer_scale > 1) return routine("cc_sdiv", word_val(d), number_val(pointer_scale));
        return word_val(d);
    }
    bool u = type->is_unsigned;
    if (op == "*") {
        if (b.is_number && (power_of_two(b.number) >= 0 || chain_factor(b.number))) return scale(a, b.number);
        if (a.is_number && (power_of_two(a.number) >= 0 || chain_factor(a.number))) return scale(b, a.number);
        return routine("cc_mul", a, b);
    }
    if (op == "/") return routine(u ? "cc_udiv" : "cc_sdiv", a, b);
    if (op == "%") return routine(u ? "cc_umod" : "cc_smod", a, b);
    if (op == "&") return routine("cc_and", a, b);
    if (op == "|") return routine("cc_or", a, b);
    if (op == "^") return routine("cc_xor", a, b);
    if (op == "<<") {
        if (b.is_number && b.number >= 0 && b.number < 63) return scale(a, std::int64_t{1} << b.number);
        return routine("cc_shl", a, b);
    }
    if (op == ">>") return routine(u ? "cc_shr" : "cc_sar", a, b);
    throw CompileError({}, "internal error: operator " + op);
}

}  // namespace sqcc_codegen
