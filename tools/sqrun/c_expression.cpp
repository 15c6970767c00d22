// C expressions: lexing, parsing into a small tree, and evaluation over
// the program's types and the guest's big-endian memory.
#include "tools/sqrun/c_expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using Kind = DebugType::Kind;

// at is the token's byte offset in the text, used to quote the rest of the input in syntax errors.
// lex always ends the list with an end token positioned at the text's length.
struct Token {
    enum Kind { end, number, character, string, name, dollar, punct } kind = end;
    std::string text;
    std::size_t at = 0;
};

// Longer operators come first and the first match wins, so "<<=" is taken whole rather than as
// "<<" then "=".
const char* const punctuators[] = {"<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
                                   "+=",  "-=",  "*=", "/=", "%=", "&=", "^=", "|=", "+",  "-",  "*",  "/",  "%",
                                   "<",   ">",   "=",  "!",  "~",  "&",  "|",  "^",  "?",  ":",  ",",  ".",  "(",
                                   ")",   "[",   "]"};

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// kids holds the operands left to right. A call holds the callee and then its arguments. A member
// node's op is the operator joined to the name, as in "->next".
struct Node {
    enum Kind { literal, name, history, unary, postfix, binary, logical, assign, conditional, comma, cast, size_of_type,
                size_of, index, member, call } kind;
    std::string op;  // the operator, name, member or history text
    CValue value;    // a literal
    int type = -1;   // a cast's or sizeof's type
    std::vector<std::unique_ptr<Node>> kids;
};
using NodePtr = std::unique_ptr<Node>;

// Returns 0 for anything that is not a binary operator, which stops the loop in binary. Higher
// numbers bind tighter, so a + b * c groups the product first.
int precedence(const Token& t) {
    if (t.kind != Token::punct) return 0;
    static const std::pair<const char*, int> table[] = {
        {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6}, {"!=", 6}, {"<", 7},  {"<=", 7}, {">", 7},
        {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},  {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};
    for (const auto& [op, p] : table)
        if (t.text == op) return p;
    return 0;
}

// Any punctuator ending in '=' counts, such as "=", "+=" or "<<=", except the four comparisons.
bool is_assignment(const Token& t) {
    return t.kind == Token::punct && t.text.size() >= 1 && t.text.back() == '=' && t.text != "==" && t.text != "!=" &&
           t.text != "<=" && t.text != ">=";
}

// A type word after "(" is how casts and sizeof(type) are recognised, so only these keywords can
// start a type name.
bool is_type_word(const Token& t) {
    static const char* const words[] = {"void",   "_Bool",    "char",   "short", "int",   "long",     "signed",
                                        "unsigned", "float",  "double", "struct", "union", "enum", "const", "volatile"};
    if (t.kind != Token::name) return false;
    for (const char* w : words)
        if (t.text == w) return true;
    return false;
}

}  // namespace

// Parsing and evaluation of one expression.
struct ExpressionEvaluator {
    // The owning CExpressions, which supplies the type table, functions, history and memory
    // access.
    CExpressions& x;
    ExpressionScope* scope;  // none when only a type name is parsed
    std::string_view text;
    std::vector<Token> tokens;
    // Index of the next unconsumed token.
    std::size_t next = 0;
    bool skip = false;  // inside sizeof: the type only, no reads, writes or arithmetic faults

    // Failures unwind the whole evaluation as an exception; evaluate and parse_type catch it and
    // turn it into text.
    [[noreturn]] static void fail(std::string message) { throw CExpressions::Failure{std::move(message)}; }

    // Lexing.

    [[noreturn]] void syntax_error(std::size_t at) {
        fail("A syntax error in expression, near `" + std::string(text.substr(std::min(at, text.size()))) + "'.");
    }

    // A number runs over word characters and dots, and takes a sign only directly after an
    // exponent letter. So "1e-5" and "0x1p+3" are single tokens, "1-2" is three, and "0x1e+2"
    // splits at '+' because 'e' is a hex digit. Inside quotes, a backslash skips the next
    // character. A $ token may contain further $ signs, as in "$$2".
    void lex() {
        std::size_t k = 0;
        while (true) {
            while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
            Token t;
            t.at = k;
            if (k == text.size()) {
                tokens.push_back(t);
                return;
            }
            char c = text[k];
            std::size_t start = k;
            if (std::isdigit(static_cast<unsigned char>(c)) ||
                (c == '.' && k + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[k + 1])))) {
                bool hex = c == '0' && k + 1 < text.size() && (text[k + 1] == 'x' || text[k + 1] == 'X');
                while (k < text.size() && (word_char(text[k]) || text[k] == '.')) {
                    char e = text[k++];
                    bool exponent = hex ? (e == 'p' || e == 'P') : (e == 'e' || e == 'E');
                    if (exponent && k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
                }
                t.kind = Token::number;
            } else if (c == '\'' || c == '"') {
                for (++k; k < text.size() && text[k] != c; ++k)
                    if (text[k] == '\\') ++k;
                if (k >= text.size()) fail(c == '\'' ? "Unmatched single quote." : "Unterminated string in expression.");
                ++k;
                t.kind = c == '\'' ? Token::character : Token::string;
            } else if (word_char(c)) {
                while (k < text.size() && word_char(text[k])) ++k;
                t.kind = Token::name;
            } else if (c == '$') {
                for (++k; k < text.size() && (word_char(text[k]) || text[k] == '$');) ++k;
                t.kind = Token::dollar;
            } else {
                for (const char* p : punctuators)
                    if (text.substr(k, std::strlen(p)) == p) {
                        k += std::strlen(p);
                        t.kind = Token::punct;
                        break;
                    }
                if (t.kind != Token::punct) fail(std::string("Invalid character '") + c + "' in expression.");
            }
            t.text = std::string(text.substr(start, k - start));
            tokens.push_back(t);
        }
    }

    // Parsing.

    const Token& peek(std::size_t ahead = 0) const { return tokens[std::min(next + ahead, tokens.size() - 1)]; }
    bool at_punct(const char* p, std::size_t ahead = 0) const {
        return peek(ahead).kind == Token::punct && peek(ahead).text == p;
    }
    bool accept(const char* p) {
        if (!at_punct(p)) return false;
        ++next;
        return true;
    }
    void expect(const char* p) {
        if (!accept(p)) syntax_error(peek().at);
    }

    // Null operands are skipped, so kids holds only the operands that were given.
    static NodePtr make(Node::Kind kind, std::string op, NodePtr a = nullptr, NodePtr b = nullptr, NodePtr c = nullptr) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->op = std::move(op);
        for (NodePtr* k : {&a, &b, &c})
            if (*k) n->kids.push_back(std::move(*k));
        return n;
    }

    NodePtr expression() {
        NodePtr n = assignment();
        while (accept(",")) n = make(Node::comma, ",", std::move(n), assignment());
        return n;
    }

    NodePtr assignment() {
        NodePtr n = conditional();
        if (!is_assignment(peek())) return n;
        std::string op = tokens[next++].text;
        // Recursing on the right makes assignment right-associative: a = b = c assigns c to b
        // first.
        return make(Node::assign, op, std::move(n), assignment());
    }

    NodePtr conditional() {
        NodePtr n = binary(1);
        if (!accept("?")) return n;
        NodePtr a = expression();
        expect(":");
        // The middle operand is a full expression and the last is another conditional, so a ? b, c
        // : d ? e : f parses.
        return make(Node::conditional, "?", std::move(n), std::move(a), conditional());
    }

    // Precedence climbing: the right operand is parsed at p + 1, so equal-precedence operators
    // group left, as in (a - b) - c. && and || become logical nodes so they can short-circuit.
    NodePtr binary(int min) {
        NodePtr n = unary();
        for (int p; (p = precedence(peek())) >= min;) {
            std::string op = tokens[next++].text;
            NodePtr rhs = binary(p + 1);
            n = make(op == "&&" || op == "||" ? Node::logical : Node::binary, op, std::move(n), std::move(rhs));
        }
        return n;
    }

    NodePtr unary() {
        for (const char* op : {"-", "+", "!", "~", "*", "&", "++", "--"})
            if (accept(op)) return make(Node::unary, op, unary());
        if (peek().kind == Token::name && peek().text == "sizeof") {
            ++next;
            // sizeof followed by "(" and a type word takes a type; any other sizeof operand is a
            // unary expression.
            if (at_punct("(") && is_type_word(peek(1))) {
                ++next;
                NodePtr n = make(Node::size_of_type, "sizeof");
                n->type = type_name();
                expect(")");
                return n;
            }
            return make(Node::size_of, "sizeof", unary());
        }
        // A parenthesised type word starts a cast; names that are not in the keyword list are read
        // as expressions.
        if (at_punct("(") && is_type_word(peek(1))) {
            ++next;
            int type = type_name();
            expect(")");
            NodePtr n = make(Node::cast, "cast", unary());
            n->type = type;
            return n;
        }
        return postfix();
    }

    NodePtr postfix() {
        NodePtr n = primary();
        while (true) {
            if (accept("[")) {
                n = make(Node::index, "[]", std::move(n), expression());
                expect("]");
            } else if (at_punct(".") || at_punct("->")) {
                std::string op = tokens[next++].text;
                // A member operator must be followed by a name token.
                if (peek().kind != Token::name) syntax_error(peek().at);
                NodePtr m = make(Node::member, op, std::move(n));
                m->op = op + tokens[next++].text;
                n = std::move(m);
            } else if (accept("(")) {
                n = make(Node::call, "()", std::move(n));
                if (!accept(")")) {
                    do n->kids.push_back(assignment());
                    while (accept(","));
                    expect(")");
                }
            } else if (at_punct("++") || at_punct("--")) {
                n = make(Node::postfix, tokens[next++].text, std::move(n));
            } else {
                return n;
            }
        }
    }

    NodePtr primary() {
        const Token& t = peek();
        switch (t.kind) {
            case Token::number: ++next; return literal(number(t.text));
            case Token::character: ++next; return literal(character(t.text));
            case Token::string: fail("String literals are not supported in expressions.");
            case Token::name:
                // Type keywords and sizeof cannot stand as primary names; reaching one here is a
                // syntax error.
                if (is_type_word(t) || t.text == "sizeof") syntax_error(t.at);
                ++next;
                return make(Node::name, t.text);
            case Token::dollar: ++next; return make(Node::history, t.text);
            case Token::punct:
                if (accept("(")) {
                    NodePtr n = expression();
                    expect(")");
                    return n;
                }
                break;
            case Token::end: break;
        }
        syntax_error(t.at);
    }

    static NodePtr literal(CValue v) {
        NodePtr n = make(Node::literal, "");
        n->value = std::move(v);
        return n;
    }

    // A type name as casts and sizeof take it: specifiers, then pointers.
    int type_name() {
        int longs = 0, shorts = 0, sign = 0;  // sign: 1 signed, 2 unsigned
        std::string base;
        int type = -1;
        while (is_type_word(peek())) {
            std::string w = tokens[next++].text;
            if (w == "const" || w == "volatile") continue;
            if (w == "long") ++longs;
            else if (w == "short") ++shorts;
            else if (w == "signed") sign = 1;
            else if (w == "unsigned") sign = 2;
            else if (w == "struct" || w == "union" || w == "enum") {
                if (peek().kind != Token::name || !base.empty()) syntax_error(peek().at);
                std::string tag = tokens[next++].text;
                Kind kind = w == "union" ? Kind::Union : Kind::Struct;
                for (std::size_t k = 0; w != "enum" && k < x.types_.size() && type < 0; ++k)
                    if (x.types_[k].kind == kind && x.types_[k].name == tag) type = static_cast<int>(k);
                if (type < 0) fail("No " + w + " type named " + tag + ".");
                base = w;
            } else if (base.empty()) {
                base = w;
            } else {
                syntax_error(tokens[next - 1].at);
            }
        }
        if (type < 0) type = base_type(base, longs, shorts, sign);
        while (accept("*")) {
            while (peek().kind == Token::name && (peek().text == "const" || peek().text == "volatile")) ++next;
            type = x.pointer_to(type);
        }
        return type;
    }

    // Every int, long and long long has size 8, short has 2, and the char types and _Bool have 1.
    // An empty base with only signed or unsigned yields int or unsigned int.
    int base_type(const std::string& base, int longs, int shorts, int sign) {
        std::string u = sign == 2 ? "unsigned " : "";
        if (base == "void") return x.scalar_type("void", Kind::Void, 1, false);
        if (base == "_Bool") return x.scalar_type("_Bool", Kind::Bool, 1, true);
        if (base == "float") return x.scalar_type("float", Kind::Float, 4, false);
        if (base == "double") return x.scalar_type("double", Kind::Double, 8, false);
        if (base == "char") return x.scalar_type(sign == 0 ? "char" : sign == 1 ? "signed char" : "unsigned char",
                                                 Kind::Char, 1, sign == 2);
        if (shorts) return x.scalar_type(u + "short", Kind::Int, 2, sign == 2);
        if (longs >= 2) return x.scalar_type(u + "long long", Kind::Int, 8, sign == 2);
        if (longs == 1) return x.scalar_type(u + "long", Kind::Int, 8, sign == 2);
        return x.scalar_type(sign == 2 ? "unsigned int" : "int", Kind::Int, 8, sign == 2);
    }

    // An integer or floating literal with C's suffixes and types.
    CValue number(const std::string& s) {
        auto invalid = [&]() -> CValue { fail("Invalid number \"" + s + "\"."); };
        bool hex = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        bool floating = hex ? s.find_first_of(".pP") != std::string::npos : s.find_first_of(".eE") != std::string::npos;
        CValue v;
        if (floating) {
            std::string body = s;
            bool single = false;
            if (!body.empty() && (body.back() == 'f' || body.back() == 'F')) single = true, body.pop_back();
            else if (!body.empty() && (body.back() == 'l' || body.back() == 'L')) body.pop_back();
            char* end = nullptr;
            double d = std::strtod(body.c_str(), &end);
            if (end != body.c_str() + body.size()) return invalid();
            v.type = single ? x.scalar_type("float", Kind::Float, 4, false) : x.scalar_type("double", Kind::Double, 8, false);
            return make_float(v.type, d);
        }
        int base = hex ? 16 : s.size() > 1 && s[0] == '0' ? 8 : 10;
        std::size_t k = hex ? 2 : 0;
        std::uint64_t n = 0;
        bool any = false;
        for (; k < s.size(); ++k) {
            int d = std::isdigit(static_cast<unsigned char>(s[k])) ? s[k] - '0'
                    : std::isxdigit(static_cast<unsigned char>(s[k])) && base == 16
                        ? std::tolower(static_cast<unsigned char>(s[k])) - 'a' + 10
                        : -1;
            if (d < 0) break;
            if (d >= base) return invalid();
            // This rejects n * base + d before computing it if the result would exceed the largest
            // uint64.
            if (n > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
                fail("Numeric constant too large.");
            n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
            any = true;
        }
        int longs = 0;
        bool is_unsigned = false;
        for (; k < s.size(); ++k) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[k])));
            if (c == 'u' && !is_unsigned) is_unsigned = true;
            else if (c == 'l' && longs < 2) ++longs;
            else return invalid();
        }
        if (!any) return invalid();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) is_unsigned = true;
        v.type = base_type("int", longs, 0, is_unsigned ? 2 : 0);
        v.bits = n;
        return v;
    }

    // A character literal: type char, its escapes as C writes them.
    CValue character(const std::string& s) {
        std::string_view body(s);
        body = body.substr(1, body.size() - 2);
        std::uint64_t c = 0;
        std::size_t k = 0;
        if (body.empty()) fail("Empty character constant.");
        if (body[0] != '\\') {
            c = static_cast<unsigned char>(body[0]);
            k = 1;
        } else if (body.size() >= 2) {
            char e = body[1];
            k = 2;
            // Read in pairs: each escape letter followed by the character it stands for.
            const char* simple = "n\nt\tr\ra\ab\bf\fv\ve\033\\\\''\"\"??";
            bool found = false;
            for (const char* p = simple; *p; p += 2)
                if (*p == e) c = static_cast<unsigned char>(p[1]), found = true;
            if (!found && e >= '0' && e <= '7') {
                for (k = 1; k < body.size() && k < 4 && body[k] >= '0' && body[k] <= '7'; ++k) c = c * 8 + (body[k] - '0');
            } else if (!found && e == 'x') {
                for (; k < body.size() && std::isxdigit(static_cast<unsigned char>(body[k])); ++k)
                    c = c * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(body[k]))
                                                           ? body[k] - '0'
                                                           : std::tolower(static_cast<unsigned char>(body[k])) - 'a' + 10);
            } else if (!found) {
                c = static_cast<unsigned char>(e);
            }
        }
        if (k != body.size()) fail("Invalid character constant.");
        CValue v;
        v.type = base_type("char", 0, 0, 0);
        v.bits = CExpressions::fit(x.type(v.type), c);
        return v;
    }

    // Types.

    const DebugType& T(int t) const { return x.type(t); }
    Kind K(int t) const { return x.type(t).kind; }
    bool integral(int t) const { return K(t) == Kind::Bool || K(t) == Kind::Char || K(t) == Kind::Int; }
    bool floating(int t) const { return K(t) == Kind::Float || K(t) == Kind::Double; }
    bool arithmetic(int t) const { return integral(t) || floating(t); }
    int int_type() { return base_type("int", 0, 0, 0); }

    // A structural match. Kinds and sizes must agree; pointers and arrays then compare element
    // count and base recursively; all other types compare name, signedness and member count.
    bool same_type(int a, int b) const {
        if (a == b) return true;
        const DebugType &p = T(a), &q = T(b);
        if (p.kind != q.kind || p.size != q.size) return false;
        if (p.kind == Kind::Pointer || p.kind == Kind::Array) return p.count == q.count && same_type(p.base, q.base);
        return p.name == q.name && p.is_unsigned == q.is_unsigned && p.members.size() == q.members.size();
    }

    // An Int at least as large as int keeps its type. Everything else, including char, _Bool and
    // short, becomes int.
    int promote(int t) {
        int i = int_type();
        return K(t) == Kind::Int && T(t).size >= T(i).size ? t : i;
    }

    // Rank comes from the type's name alone: names containing "long long" rank 3, other names
    // containing "long" rank 2, and all others rank 1.
    static int rank(const DebugType& t) {
        return t.name.find("long long") != std::string::npos ? 3 : t.name.find("long") != std::string::npos ? 2 : 1;
    }

    // C's usual arithmetic conversions.
    int common(int a, int b) {
        if (floating(a) || floating(b)) {
            if (K(a) == Kind::Double || !floating(b)) return a;
            if (K(b) == Kind::Double || !floating(a)) return b;
            return a;
        }
        a = promote(a);
        b = promote(b);
        bool ua = T(a).is_unsigned, ub = T(b).is_unsigned;
        if (ua == ub) return rank(T(a)) >= rank(T(b)) ? a : b;
        int u = ua ? a : b, s = ua ? b : a;
        if (rank(T(u)) >= rank(T(s)) || T(u).size > T(s).size) return u;
        if (T(s).size > T(u).size) return s;
        return x.scalar_type("unsigned " + T(s).name, Kind::Int, T(s).size, true);
    }

    // Values.

    CValue make_int(int t, std::uint64_t v) const {
        CValue r;
        r.type = t;
        // A _Bool is stored as 0 or 1; other types are fitted to their size and signedness by fit.
        r.bits = K(t) == Kind::Bool ? v != 0 : CExpressions::fit(T(t), v);
        return r;
    }

    CValue make_float(int t, double d) const {
        CValue r;
        r.type = t;
        if (K(t) == Kind::Float) {
            float f = static_cast<float>(d);
            std::uint32_t b;
            // A float's bits occupy the low 32 bits of bits, and to_double reads them back from
            // there.
            std::memcpy(&b, &f, 4);
            r.bits = b;
        } else {
            std::memcpy(&r.bits, &d, 8);
        }
        return r;
    }

    double to_double(const CValue& v) const {
        if (K(v.type) == Kind::Float) {
            std::uint32_t b = static_cast<std::uint32_t>(v.bits);
            float f;
            std::memcpy(&f, &b, 4);
            return f;
        }
        if (K(v.type) == Kind::Double) {
            double d;
            std::memcpy(&d, &v.bits, 8);
            return d;
        }
        // Pointers and unsigned types convert as unsigned; the others are reinterpreted as int64
        // first.
        return T(v.type).is_unsigned || K(v.type) == Kind::Pointer ? static_cast<double>(v.bits)
                                                                   : static_cast<double>(static_cast<std::int64_t>(v.bits));
    }

    // Under skip, a value with a place gets bits 0 instead of a read, but keeps its type so sizeof
    // still sees it.
    void load(CValue& v) {
        if (skip) {
            if (v.place.kind != ValuePlace::none) v.bits = 0;
            return;
        }
        x.load(v, *scope);
    }

    // The value of a node without its scalar fetched: lvalues keep their place.
    CValue place(const Node& n) {
        switch (n.kind) {
            case Node::literal: return n.value;
            case Node::name: return variable(n.op);
            case Node::history: return history(n.op);
            case Node::unary: return unary(n);
            case Node::postfix: {
                CValue target = place(*n.kids[0]);
                CValue old = rvalue_of(target);
                assign(target, arithmetic_op(n.op == "++" ? "+" : "-", old, make_int(int_type(), 1)));
                // The old value is returned with its place cleared, so x++ is not itself an
                // lvalue.
                old.place = {};
                return old;
            }
            case Node::binary: return arithmetic_op(n.op, rvalue(*n.kids[0]), rvalue(*n.kids[1]));
            case Node::logical: {
                bool a = truth(rvalue(*n.kids[0]));
                bool r = n.op == "&&" ? a && truth(rvalue(*n.kids[1])) : a || truth(rvalue(*n.kids[1]));
                return make_int(int_type(), r);
            }
            case Node::assign: {
                CValue target = place(*n.kids[0]);
                // A plain = passes the source's place, so a struct can be copied whole. A compound
                // operator drops its '='; for example, "<<=" becomes "<<" applied to the current
                // value.
                if (n.op == "=") return assign(target, place(*n.kids[1]));
                std::string op = n.op.substr(0, n.op.size() - 1);
                return assign(target, arithmetic_op(op, rvalue_of(target), rvalue(*n.kids[1])));
            }
            case Node::conditional: return place(*n.kids[truth(rvalue(*n.kids[0])) ? 1 : 2]);
            case Node::comma: rvalue(*n.kids[0]); return place(*n.kids[1]);
            case Node::cast: {
                CValue v = place(*n.kids[0]);
                bool whole = K(v.type) == Kind::Struct || K(v.type) == Kind::Union;
                return convert(whole ? v : rvalue_of(v), n.type);
            }
            // sizeof yields unsigned long (one long, unsigned).
            case Node::size_of_type: return make_int(base_type("int", 1, 0, 2), static_cast<std::uint64_t>(x.size_of(n.type)));
            case Node::size_of: {
                // skip is saved and restored rather than cleared, so a sizeof nested in another
                // sizeof leaves the outer one still skipping.
                bool was = skip;
                skip = true;
                CValue v = place(*n.kids[0]);
                skip = was;
                return make_int(base_type("int", 1, 0, 2), static_cast<std::uint64_t>(x.size_of(v.type)));
            }
            case Node::index: return index(place(*n.kids[0]), place(*n.kids[1]));
            case Node::member: return member(place(*n.kids[0]), n.op);
            case Node::call: break;
        }
        fail("Cannot call functions in the program: sqrun does not run guest code.");
    }

    // A scalar's value, an array or function decayed to a pointer, a
    // struct as it is.
    CValue rvalue_of(CValue v) {
        Kind k = K(v.type);
        if (k == Kind::Array || k == Kind::Function) {
            if (v.place.kind != ValuePlace::memory || v.place.bit_width)
                fail("Attempt to take address of value not located in memory.");
            CValue p;
            p.type = x.pointer_to(k == Kind::Array ? T(v.type).base : v.type);
            p.bits = v.place.address;
            return p;
        }
        if (CExpressions::is_scalar(k)) load(v);
        return v;
    }
    CValue rvalue(const Node& n) { return rvalue_of(place(n)); }

    bool truth(const CValue& v) const {
        if (floating(v.type)) return to_double(v) != 0;
        if (!CExpressions::is_scalar(K(v.type))) fail("Argument to arithmetic operation not a number or boolean.");
        return v.bits != 0;
    }

    CValue variable(const std::string& name) {
        CValue v;
        // The scope is searched first. Only names it does not know are looked up among the
        // program's functions by name.
        if (scope->variable(name, v.type, v.place)) return v;
        for (const CExpressions::Function& f : x.functions_)
            if (f.name == name) {
                v.type = f.type;
                // A function symbol whose type is not a function gets a new function type
                // returning int, appended to types_ on each such lookup.
                if (K(v.type) != Kind::Function) {
                    DebugType t;
                    t.kind = Kind::Function;
                    t.size = 1;
                    t.base = int_type();
                    x.types_.push_back(t);
                    v.type = static_cast<int>(x.types_.size() - 1);
                }
                v.place.kind = ValuePlace::memory;
                v.place.address = f.entry;
                return v;
            }
        fail("No symbol \"" + name + "\" in current context.");
    }

    // $, $$, $N, $$N from the history; any other $name is void.
    CValue history(const std::string& s) {
        bool back = s.size() >= 2 && s[1] == '$';
        std::string digits = s.substr(back ? 2 : 1);
        if (digits.find_first_not_of("0123456789") != std::string::npos) {
            CValue v;
            v.type = base_type("void", 0, 0, 0);
            return v;
        }
        long long count = static_cast<long long>(x.history_.size());
        long long n = digits.empty() ? (back ? 1 : 0) : std::atoll(digits.c_str());
        bool relative = back || n == 0;
        long long absolute = relative ? count - n : n;
        if (absolute <= 0) fail(n == 0 ? "History is empty." : "History does not go back to $$" + std::to_string(n) + ".");
        if (absolute > count) fail("History has not yet reached $" + std::to_string(absolute) + ".");
        return x.history_[static_cast<std::size_t>(absolute - 1)];
    }

    CValue unary(const Node& n) {
        const std::string& op = n.op;
        if (op == "&") {
            CValue v = place(*n.kids[0]);
            if (v.place.kind != ValuePlace::memory || v.place.bit_width)
                fail("Attempt to take address of value not located in memory.");
            CValue p;
            p.type = x.pointer_to(v.type);
            p.bits = v.place.address;
            return p;
        }
        // * gives an lvalue at the pointer's address without reading it; a later rvalue_of does
        // the load.
        if (op == "*") return dereference(rvalue(*n.kids[0]), 0);
        if (op == "++" || op == "--") {
            CValue target = place(*n.kids[0]);
            return assign(target, arithmetic_op(op == "++" ? "+" : "-", rvalue_of(target), make_int(int_type(), 1)));
        }
        CValue v = rvalue(*n.kids[0]);
        if (op == "!") return make_int(int_type(), !truth(v));
        if (op == "~") {
            if (!integral(v.type)) fail("Argument to complement operation not an integer, boolean.");
            return make_int(promote(v.type), ~v.bits);
        }
        if (!arithmetic(v.type)) fail("Argument to arithmetic operation not a number or boolean.");
        if (floating(v.type)) return op == "-" ? make_float(v.type, -to_double(v)) : make_float(v.type, to_double(v));
        int t = promote(v.type);
        // Negation wraps on the raw bits, and make_int then fits the result to the promoted type.
        return make_int(t, op == "-" ? 0 - v.bits : v.bits);
    }

    // Void and function pointees, and zero-sized types, step by 1 so pointer arithmetic always
    // moves.
    std::int64_t element_size(int pointer) const {
        int base = T(pointer).base;
        return K(base) == Kind::Void || K(base) == Kind::Function ? 1 : std::max<std::int64_t>(x.size_of(base), 1);
    }

    CValue dereference(const CValue& p, std::int64_t index) {
        if (K(p.type) != Kind::Pointer || K(T(p.type).base) == Kind::Void)
            fail("Attempt to take contents of a non-pointer value.");
        CValue v;
        v.type = T(p.type).base;
        v.place.kind = ValuePlace::memory;
        v.place.address = p.bits + static_cast<std::uint64_t>(index) * static_cast<std::uint64_t>(element_size(p.type));
        return v;
    }

    CValue index(CValue a, CValue i) {
        // Either operand may be the array or pointer, so 3[a] works like a[3].
        if (!(K(a.type) == Kind::Array || K(a.type) == Kind::Pointer) &&
            (K(i.type) == Kind::Array || K(i.type) == Kind::Pointer))
            std::swap(a, i);
        load(i);
        if (K(a.type) != Kind::Array && K(a.type) != Kind::Pointer)
            fail("cannot subscript something of type `" + x.type_name(a.type) + "'");
        if (!integral(i.type)) fail("Argument to arithmetic operation not a number or boolean.");
        std::int64_t k = static_cast<std::int64_t>(i.bits);
        if (K(a.type) == Kind::Pointer) {
            load(a);
            return dereference(a, k);
        }
        const DebugType& t = T(a.type);
        // An array with no place, such as one held as a value, is bounds-checked here; arrays in
        // memory are not.
        if (a.place.kind == ValuePlace::none && (k < 0 || k >= t.count)) fail("no such vector element");
        return x.component(a, t.base, static_cast<std::int64_t>(static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(x.size_of(t.base))));
    }

    // A member by name, looking into anonymous members too.
    bool find_member(int type, const std::string& name, std::int64_t& offset, const DebugType::Member*& found) const {
        for (const DebugType::Member& m : T(type).members) {
            if (m.name == name) {
                offset += m.offset;
                found = &m;
                return true;
            }
            std::int64_t inner = offset + m.offset;
            if (m.name.empty() && find_member(m.type, name, inner, found)) {
                offset = inner;
                return true;
            }
        }
        return false;
    }

    CValue member(CValue s, const std::string& op) {
        bool arrow = op.compare(0, 2, "->") == 0;
        std::string name = op.substr(arrow ? 2 : 1);
        if (K(s.type) == Kind::Pointer) {
            load(s);
            // Any pointer to a struct or union is followed, so p.x on a pointer behaves like p->x.
            if (K(T(s.type).base) == Kind::Struct || K(T(s.type).base) == Kind::Union) s = dereference(s, 0);
        }
        if (K(s.type) != Kind::Struct && K(s.type) != Kind::Union)
            fail(arrow ? "The -> operator needs a pointer to a structure or union."
                       : "Attempt to extract a component of a value that is not a structure.");
        std::int64_t offset = 0;
        const DebugType::Member* m = nullptr;
        if (!find_member(s.type, name, offset, m)) fail("There is no member named " + name + ".");
        return x.component(s, m->type, offset, m->bit_offset, m->bit_width);
    }

    // Pointer forms are handled before the arithmetic check: pointer plus or minus an integer
    // scales by the element size, a pointer difference divides by it, and comparisons involving a
    // pointer use unsigned bits. Shifts use the left operand's promoted type. Everything else
    // converts both operands to their common type.
    CValue arithmetic_op(const std::string& op, const CValue& a, const CValue& b) {
        bool pa = K(a.type) == Kind::Pointer, pb = K(b.type) == Kind::Pointer;
        bool compare = op == "<" || op == "<=" || op == ">" || op == ">=" || op == "==" || op == "!=";
        if (op == "+" && pa && integral(b.type)) return offset(a, static_cast<std::int64_t>(b.bits));
        if (op == "+" && pb && integral(a.type)) return offset(b, static_cast<std::int64_t>(a.bits));
        if (op == "-" && pa && integral(b.type)) return offset(a, -static_cast<std::int64_t>(b.bits));
        if (op == "-" && pa && pb) {
            if (element_size(a.type) != element_size(b.type))
                fail("First argument of `-' is a pointer and second argument is neither\nan integer nor a pointer of the same type.");
            std::int64_t d = static_cast<std::int64_t>(a.bits - b.bits) / element_size(a.type);
            return make_int(base_type("int", 1, 0, 0), static_cast<std::uint64_t>(d));
        }
        if (compare && (pa || pb) && (pa || integral(a.type)) && (pb || integral(b.type)))
            return make_int(int_type(), compare_bits(op, a.bits, b.bits, true));
        if (!arithmetic(a.type) || !arithmetic(b.type)) fail("Argument to arithmetic operation not a number or boolean.");
        if (op == "<<" || op == ">>") {
            if (!integral(a.type) || !integral(b.type)) fail("Integer only operation " + op + ".");
            int t = promote(a.type);
            std::uint64_t n = b.bits, v = a.bits;
            bool negative = !T(t).is_unsigned && static_cast<std::int64_t>(v) < 0;
            // A shift of 64 or more gives 0, except that a right shift of a negative value gives
            // all ones.
            if (n >= 64) return make_int(t, op == ">>" && negative ? ~std::uint64_t{0} : 0);
            if (op == "<<") return make_int(t, v << n);
            // A signed right shift is done on the complement, so the sign bits are filled. For v =
            // -8 and n = 1, ~v is 7, 7 >> 1 is 3, and ~3 is -4.
            return make_int(t, negative ? ~(~v >> n) : v >> n);
        }
        int c = common(a.type, b.type);
        if (floating(c)) {
            double p = to_double(a), q = to_double(b);
            if (compare)
                return make_int(int_type(), op == "<"    ? p < q
                                            : op == "<=" ? p <= q
                                            : op == ">"  ? p > q
                                            : op == ">=" ? p >= q
                                            : op == "==" ? p == q
                                                         : p != q);
            if (op == "+") return make_float(c, p + q);
            if (op == "-") return make_float(c, p - q);
            if (op == "*") return make_float(c, p * q);
            if (op == "/") return make_float(c, p / q);
            fail("Integer only operation " + op + ".");
        }
        bool u = T(c).is_unsigned;
        // Both operands are fitted to the common type first, so signedness and width match before
        // any operation or comparison.
        std::uint64_t p = make_int(c, a.bits).bits, q = make_int(c, b.bits).bits;
        std::int64_t sp = static_cast<std::int64_t>(p), sq = static_cast<std::int64_t>(q);
        if (compare) return make_int(int_type(), compare_bits(op, p, q, u));
        if (op == "+") return make_int(c, p + q);
        if (op == "-") return make_int(c, p - q);
        if (op == "*") return make_int(c, p * q);
        if (op == "&") return make_int(c, p & q);
        if (op == "|") return make_int(c, p | q);
        if (op == "^") return make_int(c, p ^ q);
        if (q == 0) {
            // Under sizeof a zero divisor gives 0, so sizeof(1/0) still yields its type's size.
            if (skip) return make_int(c, 0);
            fail("Division by zero");
        }
        bool divide = op == "/";
        if (u) return make_int(c, divide ? p / q : p % q);
        // Division by -1 is done by unsigned negation, because the smallest int64 divided by -1
        // overflows in C++.
        if (sq == -1) return make_int(c, divide ? 0 - p : 0);
        return make_int(c, static_cast<std::uint64_t>(divide ? sp / sq : sp % sq));
    }

    static bool compare_bits(const std::string& op, std::uint64_t p, std::uint64_t q, bool is_unsigned) {
        auto sp = static_cast<std::int64_t>(p), sq = static_cast<std::int64_t>(q);
        bool less = is_unsigned ? p < q : sp < sq, greater = is_unsigned ? p > q : sp > sq;
        if (op == "<") return less;
        if (op == "<=") return !greater;
        if (op == ">") return greater;
        if (op == ">=") return !less;
        if (op == "==") return p == q;
        return p != q;
    }

    CValue offset(const CValue& pointer, std::int64_t n) const {
        CValue r;
        r.type = pointer.type;
        // Scaled by the element size: a pointer to an 8-byte int plus 2 moves 16 bytes.
        r.bits = pointer.bits + static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(element_size(pointer.type));
        return r;
    }

    // A cast: v (an rvalue) as type t.
    CValue convert(const CValue& v, int t) {
        Kind to = K(t), from = K(v.type);
        if (to == Kind::Void) {
            CValue r;
            r.type = t;
            return r;
        }
        if ((to == Kind::Struct || to == Kind::Union) && same_type(v.type, t)) {
            CValue r = v;
            r.type = t;
            return r;
        }
        if (!CExpressions::is_scalar(to) || !CExpressions::is_scalar(from) || (to == Kind::Pointer && floating(v.type)) ||
            (floating(t) && from == Kind::Pointer))
            fail("Invalid cast.");
        if (floating(t)) return make_float(t, to_double(v));
        if (!floating(v.type)) return make_int(t, v.bits);
        double d = to_double(v);
        if (to == Kind::Bool) return make_int(t, d != 0);
        if (std::isnan(d)) return make_int(t, 0);
        if (T(t).is_unsigned && d >= 0)
            return make_int(t, d >= 18446744073709551616.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(d));
        d = std::clamp(d, -9223372036854775808.0, 9223372036854774784.0);
        return make_int(t, static_cast<std::uint64_t>(static_cast<std::int64_t>(d)));
    }

    // The target must have a place that exists. Structs and unions copy their whole contents from
    // a same_type source. Scalars are converted to the target's type, and the bits that store
    // returns become the result's bits. Under skip nothing is written.
    CValue assign(CValue target, const CValue& source) {
        ValuePlace::Kind where = target.place.kind;
        if (where == ValuePlace::unavailable) fail("value has been optimized out");
        if (where == ValuePlace::none) fail("Left operand of assignment is not an lvalue.");
        Kind k = K(target.type);
        if (k == Kind::Struct || k == Kind::Union) {
            if (!same_type(source.type, target.type)) fail("Invalid cast.");
            if (!skip) x.store_whole(target, x.contents(source, *scope), *scope);
            return target;
        }
        if (!CExpressions::is_scalar(k)) fail("Invalid cast.");
        target.bits = convert(rvalue_of(source), target.type).bits;
        if (!skip) target.bits = x.store(target, target.bits, *scope);
        return target;
    }
};

// Returns an empty string on success, or the failure text, in which case value is left untouched.
// After parsing, all input must be used. The result keeps its place; scalars are then loaded, and
// arrays, structs and unions have their bytes captured, up to max_value_size.
std::string CExpressions::evaluate(std::string_view text, ExpressionScope& scope, CValue& value) {
    try {
        ExpressionEvaluator e{*this, &scope, text, {}, 0, false};
        e.lex();
        NodePtr root = e.expression();
        if (e.peek().kind != Token::end) e.syntax_error(e.peek().at);
        CValue v = e.place(*root);
        Kind k = type(v.type).kind;
        if (v.place.kind != ValuePlace::unavailable) {
            if (is_scalar(k)) load(v, scope);
            if (k == Kind::Array || k == Kind::Struct || k == Kind::Union) {
                if (type(v.type).size > max_value_size)
                    throw Failure{"value requires " + std::to_string(type(v.type).size) +
                                  " bytes, which is more than max-value-size"};
                v.bytes = contents(v, scope);
            }
        }
        value = std::move(v);
        return "";
    } catch (const Failure& f) {
        return f.text;
    }
}

// Returns false when the text cannot start a type: it fails to lex or does not begin with a type
// word. Returns true when it did start as a type; then error is empty on success or holds the
// failure text. Parsing a type never touches the scope, which is null here.
bool CExpressions::parse_type(std::string_view text, int& type, std::string& error) {
    ExpressionEvaluator e{*this, nullptr, text, {}, 0, false};
    try {
        e.lex();
    } catch (const Failure&) {
        return false;
    }
    if (!is_type_word(e.peek())) return false;
    try {
        type = e.type_name();
        if (e.peek().kind != Token::end) e.syntax_error(e.peek().at);
        error.clear();
    } catch (const Failure& f) {
        error = f.text;
    }
    return true;
}

