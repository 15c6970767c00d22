/*
 * Evaluates assembler expressions by recursive descent, one Parser method per precedence level
 * from bitwise_or down to primary, each calling the next tighter level for its operands. Every
 * result is a Term that carries the 64-bit value and its relocation count, and each operator
 * combines relocations through sum, negated, product or numbers_only, so a difference of labels
 * becomes a plain number and any non-linear use becomes mixed_relocation. The parser shares the
 * caller's position and moves it past what it consumes, and it keeps only the first error message.
 * Depth is counted in unary and bitwise_or, which bounds recursion through parentheses, function
 * arguments and chains of unary operators.
 */
#include "tools/sqasm/expression.h"

#include "tools/sqasm/predefined.h"

namespace {

// A value and its relocation: how many times the program's load address
// counts in it (0 a number, 1 an address in the program), or
// mixed_relocation where it does not count a whole, small number of times.
struct Term {
    std::uint64_t v = 0;
    std::int64_t r = 0;
};

// Far beyond any sensible count, and far from overflowing.
constexpr std::int64_t max_relocation = 1 << 20;

// label + label gives 2 and label - label gives 0; a total beyond ±2^20 turns mixed, so repeated
// sums cannot overflow.
std::int64_t sum(std::int64_t a, std::int64_t b) {
    if (a == mixed_relocation || b == mixed_relocation) return mixed_relocation;
    std::int64_t s = a + b;
    return s > max_relocation || s < -max_relocation ? mixed_relocation : s;
}

// Mixed stays mixed; negating INT64_MIN would overflow.
std::int64_t negated(std::int64_t a) { return a == mixed_relocation ? a : -a; }

// What an operator other than + and - gives: a number from numbers, and
// otherwise nothing an address can be made of.
std::int64_t numbers_only(const Term& a, const Term& b) { return a.r == 0 && b.r == 0 ? 0 : mixed_relocation; }

// A product keeps its factor's relocation only when the other is 1 (0 makes
// a number).
std::int64_t product(const Term& a, const Term& b) {
    // label * 1 keeps 1 and label * 0 gives 0, but label * 2 is mixed; since b.v is unsigned, "<=
    // 1" means exactly 0 or 1.
    if (a.r == 0 && b.r == 0) return 0;
    if (b.r == 0 && b.v <= 1) return b.v == 0 ? 0 : a.r;
    if (a.r == 0 && a.v <= 1) return a.v == 0 ? 0 : b.r;
    return mixed_relocation;
}

// Deep enough for any expression a person writes, shallow enough that a
// hostile one cannot exhaust the stack.
constexpr int max_depth = 200;

struct Parser {
    const std::vector<Token>& tokens;
    std::size_t& pos;
    const ExpressionContext& context;
    std::string& error;
    int depth = 0;

    bool at(const char* punct) const { return pos < tokens.size() && is_punct(tokens[pos], punct); }

    // Only the first message survives, because deeper failures are reported first. It returns
    // false so that callers can return it directly.
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    std::string next_text() const {
        return pos < tokens.size() ? "'" + tokens[pos].text + "'" : "end of line";
    }

    // Each argument is a full expression parsed from bitwise_or. A relocated argument makes the
    // result mixed, and every argument must lie within f.low..f.high.
    bool function_call(const PredefinedFunction& f, Term& v) {
        ++pos;  // the '('
        std::int64_t args[2] = {0, 0};
        for (int i = 0; i < f.arity; ++i) {
            if (i > 0) {
                if (!at(",")) return fail(std::string("'") + f.name + "' takes " + std::to_string(f.arity) + " arguments");
                ++pos;
            }
            Term a;
            if (!bitwise_or(a)) return false;
            if (a.r != 0) v.r = mixed_relocation;  // the machine's addresses are numbers
            args[i] = static_cast<std::int64_t>(a.v);
            if (args[i] < f.low[i] || args[i] > f.high[i])
                return fail(std::string("argument of '") + f.name + "' out of range: " + std::to_string(args[i]));
        }
        // This also catches surplus arguments, where a comma stands in place of the ')'.
        if (!at(")")) return fail(std::string("'") + f.name + "' takes " + std::to_string(f.arity) + " argument" +
                                  (f.arity == 1 ? "" : "s"));
        ++pos;
        v.v = static_cast<std::uint64_t>(f.apply(args[0], args[1]));
        return true;
    }

    bool primary(Term& v) {
        if (pos >= tokens.size()) return fail("expression expected, found end of line");
        const Token& t = tokens[pos];
        if (t.kind == TokenKind::number) {
            ++pos;
            v = {t.number, 0};
            return true;
        }
        // Identifiers starting with '.' are directives, not names. A name followed by '(' must be
        // a function, and a function name without '(' is refused rather than looked up.
        if (t.kind == TokenKind::identifier && t.text[0] != '.') {
            ++pos;
            if (at("(")) {
                const PredefinedFunction* f = find_predefined_function(t.text);
                if (!f) return fail("unknown function '" + t.text + "'");
                v = {};
                return function_call(*f, v);
            }
            if (find_predefined_function(t.text)) return fail("'" + t.text + "' needs arguments");
            v.v = static_cast<std::uint64_t>(context.lookup(t.text));
            // Without the context's callback, every name counts as a number.
            v.r = context.relocation ? context.relocation(t.text) : 0;
            return true;
        }
        if (is_punct(t, "$")) {
            ++pos;
            v = {static_cast<std::uint64_t>(context.here), 1};
            return true;
        }
        if (is_punct(t, "(")) {
            ++pos;
            if (!bitwise_or(v)) return false;
            if (!at(")")) return fail("')' expected, found " + next_text());
            ++pos;
            return true;
        }
        return fail("expression expected, found " + next_text());
    }

    bool unary(Term& v) {
        // Every unary operator in a chain adds a level, so a long run of '-' also reaches the
        // limit.
        if (++depth > max_depth) return fail("expression nested too deeply");
        bool ok;
        if (at("-") || at("+") || at("~")) {
            char op = tokens[pos++].text[0];
            ok = unary(v);
            // Subtracting from 0 on the unsigned value wraps, which avoids signed overflow. ~
            // negates the relocation too, because ~v is -v - 1.
            if (op == '-') v.v = 0 - v.v;
            if (op == '~') v.v = ~v.v;  // -v - 1
            if (op != '+') v.r = negated(v.r);
        } else {
            ok = primary(v);
        }
        --depth;
        return ok;
    }

    bool multiplicative(Term& v) {
        if (!unary(v)) return false;
        while (at("*") || at("/") || at("%")) {
            char op = tokens[pos++].text[0];
            Term r;
            if (!unary(r)) return false;
            if (op == '*') {
                // product is called before v.v changes because it reads v.v.
                v.r = product(v, r);
                v.v *= r.v;
                continue;
            }
            if (r.v == 0) return fail("division by zero");
            v.r = numbers_only(v, r);
            // Division is signed and truncating. b == -1 is handled apart: INT64_MIN / -1
            // overflows, while x / -1 is -x by wrapping and x % -1 is 0.
            auto a = static_cast<std::int64_t>(v.v), b = static_cast<std::int64_t>(r.v);
            if (b == -1) v.v = op == '/' ? 0 - v.v : 0;  // also the one quotient that does not fit
            else v.v = static_cast<std::uint64_t>(op == '/' ? a / b : a % b);
        }
        return true;
    }

    bool additive(Term& v) {
        if (!multiplicative(v)) return false;
        while (at("+") || at("-")) {
            char op = tokens[pos++].text[0];
            Term r;
            if (!multiplicative(r)) return false;
            v.v = op == '+' ? v.v + r.v : v.v - r.v;
            v.r = sum(v.r, op == '+' ? r.r : negated(r.r));
        }
        return true;
    }

    bool shift(Term& v) {
        if (!additive(v)) return false;
        while (at("<<") || at(">>")) {
            bool left = tokens[pos++].text[0] == '<';
            Term r;
            if (!additive(r)) return false;
            // r.v is unsigned, so a negative count looks huge and fails here; the message prints
            // it signed, e.g. -1.
            if (r.v > 63) return fail("shift count out of range: " + std::to_string(static_cast<std::int64_t>(r.v)));
            v.r = numbers_only(v, r);
            // >> shifts the signed value, so the sign is kept.
            v.v = left ? v.v << r.v : static_cast<std::uint64_t>(static_cast<std::int64_t>(v.v) >> r.v);
        }
        return true;
    }

    bool bitwise_and(Term& v) {
        if (!shift(v)) return false;
        while (at("&")) {
            ++pos;
            Term r;
            if (!shift(r)) return false;
            v.r = numbers_only(v, r);
            v.v &= r.v;
        }
        return true;
    }

    bool bitwise_xor(Term& v) {
        if (!bitwise_and(v)) return false;
        while (at("^")) {
            ++pos;
            Term r;
            if (!bitwise_and(r)) return false;
            v.r = numbers_only(v, r);
            v.v ^= r.v;
        }
        return true;
    }

    bool bitwise_or(Term& v) {
        if (++depth > max_depth) return fail("expression nested too deeply");
        bool ok = bitwise_xor(v);
        while (ok && at("|")) {
            ++pos;
            Term r;
            ok = bitwise_xor(r);
            v.r = numbers_only(v, r);
            v.v |= r.v;
        }
        --depth;
        return ok;
    }
};

}  // namespace

// Parsing starts at the loosest level, bitwise_or; the relocation is written only when a pointer
// is given.
bool evaluate_expression(const std::vector<Token>& tokens, std::size_t& pos, const ExpressionContext& context,
                         std::int64_t& value, std::string& error, std::int64_t* relocation) {
    Parser parser{tokens, pos, context, error};
    Term v;
    if (!parser.bitwise_or(v)) return false;
    value = static_cast<std::int64_t>(v.v);
    if (relocation) *relocation = v.r;
    return true;
}
