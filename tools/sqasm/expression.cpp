#include "tools/sqasm/expression.h"

#include "tools/sqasm/predefined.h"

namespace {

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

    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    std::string next_text() const {
        return pos < tokens.size() ? "'" + tokens[pos].text + "'" : "end of line";
    }

    bool function_call(const PredefinedFunction& f, std::uint64_t& v) {
        ++pos;  // the '('
        std::int64_t args[2] = {0, 0};
        for (int i = 0; i < f.arity; ++i) {
            if (i > 0) {
                if (!at(",")) return fail(std::string("'") + f.name + "' takes " + std::to_string(f.arity) + " arguments");
                ++pos;
            }
            std::uint64_t a;
            if (!bitwise_or(a)) return false;
            args[i] = static_cast<std::int64_t>(a);
            if (args[i] < f.low[i] || args[i] > f.high[i])
                return fail(std::string("argument of '") + f.name + "' out of range: " + std::to_string(args[i]));
        }
        if (!at(")")) return fail(std::string("'") + f.name + "' takes " + std::to_string(f.arity) + " argument" +
                                  (f.arity == 1 ? "" : "s"));
        ++pos;
        v = static_cast<std::uint64_t>(f.apply(args[0], args[1]));
        return true;
    }

    bool primary(std::uint64_t& v) {
        if (pos >= tokens.size()) return fail("expression expected, found end of line");
        const Token& t = tokens[pos];
        if (t.kind == TokenKind::number) {
            ++pos;
            v = t.number;
            return true;
        }
        if (t.kind == TokenKind::identifier && t.text[0] != '.') {
            ++pos;
            if (at("(")) {
                const PredefinedFunction* f = find_predefined_function(t.text);
                if (!f) return fail("unknown function '" + t.text + "'");
                return function_call(*f, v);
            }
            if (find_predefined_function(t.text)) return fail("'" + t.text + "' needs arguments");
            v = static_cast<std::uint64_t>(context.lookup(t.text));
            return true;
        }
        if (is_punct(t, "$")) {
            ++pos;
            v = static_cast<std::uint64_t>(context.here);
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

    bool unary(std::uint64_t& v) {
        if (++depth > max_depth) return fail("expression nested too deeply");
        bool ok;
        if (at("-") || at("+") || at("~")) {
            char op = tokens[pos++].text[0];
            ok = unary(v);
            if (op == '-') v = 0 - v;
            if (op == '~') v = ~v;
        } else {
            ok = primary(v);
        }
        --depth;
        return ok;
    }

    bool multiplicative(std::uint64_t& v) {
        if (!unary(v)) return false;
        while (at("*") || at("/") || at("%")) {
            char op = tokens[pos++].text[0];
            std::uint64_t r;
            if (!unary(r)) return false;
            if (op == '*') {
                v *= r;
                continue;
            }
            if (r == 0) return fail("division by zero");
            auto a = static_cast<std::int64_t>(v), b = static_cast<std::int64_t>(r);
            if (b == -1) v = op == '/' ? 0 - v : 0;  // also the one quotient that does not fit
            else v = static_cast<std::uint64_t>(op == '/' ? a / b : a % b);
        }
        return true;
    }

    bool additive(std::uint64_t& v) {
        if (!multiplicative(v)) return false;
        while (at("+") || at("-")) {
            char op = tokens[pos++].text[0];
            std::uint64_t r;
            if (!multiplicative(r)) return false;
            v = op == '+' ? v + r : v - r;
        }
        return true;
    }

    bool shift(std::uint64_t& v) {
        if (!additive(v)) return false;
        while (at("<<") || at(">>")) {
            bool left = tokens[pos++].text[0] == '<';
            std::uint64_t r;
            if (!additive(r)) return false;
            if (r > 63) return fail("shift count out of range: " + std::to_string(static_cast<std::int64_t>(r)));
            v = left ? v << r : static_cast<std::uint64_t>(static_cast<std::int64_t>(v) >> r);
        }
        return true;
    }

    bool bitwise_and(std::uint64_t& v) {
        if (!shift(v)) return false;
        while (at("&")) {
            ++pos;
            std::uint64_t r;
            if (!shift(r)) return false;
            v &= r;
        }
        return true;
    }

    bool bitwise_xor(std::uint64_t& v) {
        if (!bitwise_and(v)) return false;
        while (at("^")) {
            ++pos;
            std::uint64_t r;
            if (!bitwise_and(r)) return false;
            v ^= r;
        }
        return true;
    }

    bool bitwise_or(std::uint64_t& v) {
        if (++depth > max_depth) return fail("expression nested too deeply");
        bool ok = bitwise_xor(v);
        while (ok && at("|")) {
            ++pos;
            std::uint64_t r;
            ok = bitwise_xor(r);
            v |= r;
        }
        --depth;
        return ok;
    }
};

}  // namespace

bool evaluate_expression(const std::vector<Token>& tokens, std::size_t& pos, const ExpressionContext& context,
                         std::int64_t& value, std::string& error) {
    Parser parser{tokens, pos, context, error};
    std::uint64_t v = 0;
    if (!parser.bitwise_or(v)) return false;
    value = static_cast<std::int64_t>(v);
    return true;
}
