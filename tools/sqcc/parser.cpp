/*
 * Turns one translation unit's tokens into the program's functions and globals, and builds the
 * assembler labels for C names. Parser::unit() parses one external declaration at a time. When a
 * declaration throws a CompileError, unit() drops the per-function state, reports the error and
 * skips the declaration's tokens, so the parse goes on; a StopParse ends it at once. The skip
 * helpers move the token index i_ to a resumable point by counting brackets. Every label comes
 * through unique_label, so program.labels never holds one twice. parse_unit and check_definitions
 * sort the diagnostics they add into source order, ranking files by first appearance.
 */
#include "tools/sqcc/parser.h"

#include <algorithm>

#include "tools/sqasm/predefined.h"
#include "tools/sqcc/c_parser.h"

namespace sqcc_parser {

// Tries base, then base_2, base_3 and so on until one is not in program.labels, and records it so
// later calls skip it: with "f" and "f_2" taken, "f" yields "f_3".
std::string unique_label(CProgram& program, const std::string& base) {
    std::string label = base;
    for (int n = 2; program.labels.count(label); ++n) label = base + "_" + std::to_string(n);
    program.labels.insert(label);
    return label;
}

// The first scope pushed is file scope, the one unit() cuts scopes_ back to after an error. long_
// and ulong_ are Int types of their own marked is_long, and error_ is an Int object distinct from
// int_.
Parser::Parser(const std::vector<CToken>& tokens, CProgram& program, int unit) : t_(tokens), prog_(program), unit_(unit) {
    scopes_.emplace_back();
    int_ = basic(TypeKind::Int);
    uint_ = basic(TypeKind::Int, true);
    long_ = basic(TypeKind::Int);
    long_->is_long = true;
    ulong_ = basic(TypeKind::Int, true);
    ulong_->is_long = true;
    // k 0 makes the signed 16- and 32-bit types, k 1 the unsigned ones.
    for (int k = 0; k < 2; ++k) {
        Type* t16 = basic(TypeKind::Int, k == 1);
        t16->width = 2;
        Type* t32 = basic(TypeKind::Int, k == 1);
        t32->width = 4;
        (k ? u16_ : i16_) = t16;
        (k ? u32_ : i32_) = t32;
    }
    char_ = basic(TypeKind::Char);
    uchar_ = basic(TypeKind::Char, true);
    bool_ = basic(TypeKind::Bool, true);
    void_ = basic(TypeKind::Void);
    float_ = basic(TypeKind::Float);
    double_ = basic(TypeKind::Double);
    error_ = basic(TypeKind::Int);
}

void Parser::unit() {
    try {
        while (peek().kind != CTokenKind::End) {
            if (accept(";")) continue;
            try {
                external_declaration();
            } catch (const CompileError& e) {
                // The error may have been thrown deep inside a function body, a loop or a switch;
                // this state goes back to file level first, or the next declaration would be
                // parsed inside stale scopes.
                fn_ = nullptr;
                scopes_.resize(1);
                loops_ = 0;
                switches_.clear();
                recover(e);
                skip_declaration();
            }
        }
    } catch (const StopParse&) {
    }
}

// Finds the ')' closing the parenthesis that i_ sits inside by counting nested '(' from i_.
// Meeting a brace or the end of input gives npos, so a match never crosses a block. At "(a)) x"
// the first ')' brings depth back to 0 and the second is returned.
std::size_t Parser::closing_parenthesis() const {
    int depth = 0;
    for (std::size_t k = i_; t_[k].kind != CTokenKind::End; ++k) {
        if (t_[k].kind != CTokenKind::Punct) continue;
        const std::string& p = t_[k].text;
        if (p == "{" || p == "}") return std::string::npos;
        if (p == "(") ++depth;
        if (p == ")" && depth-- == 0) return k;
    }
    return std::string::npos;
}

bool Parser::inside_parentheses() const { return closing_parenthesis() != std::string::npos; }

// If the error came inside an open parenthesis (an if condition, say), it first moves past the ')'
// closing it. It then stops after a ';' outside brackets, after the '}' ending a balanced block,
// or before an unmatched '}'.
void Parser::skip_statement() {
    if (inside_parentheses()) {
        int depth = 0;
        while (!(is(")") && depth == 0)) {
            if (is("(")) ++depth;
            if (is(")")) --depth;
            ++i_;
        }
        ++i_;
    }
    int braces = 0, parens = 0;
    while (peek().kind != CTokenKind::End) {
        if (is("(")) ++parens;
        if (is(")") && parens > 0) --parens;
        if (is(";") && braces == 0 && parens == 0) {
            ++i_;
            return;
        }
        if (is("{")) ++braces;
        if (is("}")) {
            // An unmatched '}' closes the enclosing block, so it is left for that block's parser.
            if (braces == 0) return;
            if (--braces == 0 && parens == 0) {
                ++i_;
                return;
            }
        }
        ++i_;
    }
}

// Consumes through the '}' matching the current '{'. If the current token is not '{', depth is
// still 0 at the test and just that one token goes.
void Parser::skip_braces() {
    int depth = 0;
    do {
        if (is("{")) ++depth;
        if (is("}")) --depth;
        next();
    } while (depth > 0 && peek().kind != CTokenKind::End);
}

void Parser::skip_declaration() {
    int braces = 0;
    while (peek().kind != CTokenKind::End) {
        if (is(";") && braces == 0) {
            ++i_;
            return;
        }
        if (is("{")) ++braces;
        // A '}' with no open brace is stepped over like any other token.
        if (is("}") && braces > 0 && --braces == 0) {
            ++i_;
            if (starts_type() || is(";")) return;  // a function's body; else "} name;" goes on to the ';'
            continue;
        }
        ++i_;
    }
}

void Parser::expect(const char* text) {
    if (accept(text)) return;
    const CToken& t = peek();
    std::string what = t.kind == CTokenKind::End ? "end of input" : "'" + t.text + "'";
    if (t.kind == CTokenKind::String) what = "string literal";
    // A missing ';' is reported after the token it should follow, as C
    // programmers expect, and the parse goes on as if it were there.
    if (std::string(text) == ";" && i_ > 0 && t.kind != CTokenKind::End) {
        // Points just past the previous token: for "x = 1 y" the column after "1". After a string
        // literal the report falls through to fail_here at the current token instead.
        SourcePos after = t_[i_ - 1].pos;
        after.column += static_cast<int>(t_[i_ - 1].kind == CTokenKind::String ? 2 : t_[i_ - 1].text.size());
        if (t_[i_ - 1].kind != CTokenKind::String) {
            error(after, "expected ';' before " + what);
            return;
        }
    }
    fail_here(std::string("expected '") + text + "' before " + what);
}

std::string Parser::identifier(const char* what) {
    const CToken& t = peek();
    // A keyword the lexer returned as an identifier is refused here, so "int int;" fails at the
    // second int.
    if (t.kind != CTokenKind::Identifier || is_keyword(t.text)) fail_here(std::string("expected ") + what);
    ++i_;
    return t.text;
}

bool Parser::is_keyword(const std::string& s) {
    static const char* const words[] = {
        "void", "char", "short", "int", "long", "signed", "unsigned", "_Bool", "struct", "enum", "typedef",
        "static", "extern", "const", "volatile", "inline", "register", "auto", "restrict", "if", "else",
        "while", "do", "for", "switch", "case", "default", "break", "continue", "return", "sizeof",
        "float", "double", "union", "goto", "_Noreturn", "__restrict", "__inline", "__inline__", "__sq_int16",
        "__sq_int32", "_Alignof", "_Static_assert", "_Generic"};
    for (const char* w : words)
        if (s == w) return true;
    return false;
}

}  // namespace sqcc_parser

void parse_unit(const std::vector<CToken>& tokens, CProgram& program, int unit, std::size_t first_message) {
    sqcc_parser::Parser parser(tokens, program, unit);
    parser.unit();
    // Lists files in order of first appearance; the back() test skips the linear search while
    // tokens stay in one file.
    std::vector<std::string> files;
    for (const CToken& t : tokens)
        if (files.empty() || files.back() != t.pos.file)
            if (std::find(files.begin(), files.end(), t.pos.file) == files.end()) files.push_back(t.pos.file);
    program.diagnostics.sort_from(first_message, files);
}

std::string make_label(CProgram& program, const std::string& name) {
    std::string base = name;
    // A C name starting with cc_ or std_, or one the assembler predefines, gets a c_ prefix:
    // "cc_x" becomes "c_cc_x". It then cannot take the cc_u form of static labels.
    if (base.rfind("cc_", 0) == 0 || base.rfind("std_", 0) == 0 || find_predefined_value(base) ||
        find_predefined_function(base))
        base = "c_" + base;
    return sqcc_parser::unique_label(program, base);
}

std::string static_label(CProgram& program, int unit, const std::string& name) {
    // Unit 2's static count becomes "cc_u2_count", or "cc_u2_count_2" if that is taken.
    return sqcc_parser::unique_label(program, static_label_prefix + std::to_string(unit) + "_" + name);
}

std::string c_name_of_label(const std::string& label) {
    std::size_t digits = static_label_prefix.size();
    if (label.compare(0, digits, static_label_prefix) != 0) return label;
    // For "cc_u2_count" the first non-digit after "cc_u" is the '_' at 5, so "count" is returned.
    // A label with no digits there, or no '_' after them, is returned unchanged.
    std::size_t underscore = label.find_first_not_of("0123456789", digits);
    if (underscore == digits || underscore == std::string::npos || label[underscore] != '_') return label;
    return label.substr(underscore + 1);
}

// Only used names are checked, and __sq_ names are skipped. A function is reported at its first
// use when that has a line, else where it was declared. Only files holding an error are listed for
// the sort.
void check_definitions(CProgram& program) {
    std::size_t first_message = program.diagnostics.size();
    std::vector<std::string> files;
    auto undefined = [&](const SourcePos& pos, const std::string& name) {
        program.diagnostics.error(pos, "undefined reference to '" + name + "'");
        if (std::find(files.begin(), files.end(), pos.file) == files.end()) files.push_back(pos.file);
    };
    for (const auto& f : program.functions)
        if (f->used && !f->body && f->name.rfind("__sq_", 0) != 0) undefined(f->first_use.line ? f->first_use : f->pos, f->name);
    for (const Variable* v : program.globals)
        if (!v->defined && v->used && v->name.rfind("__sq_", 0) != 0) undefined(v->first_use, v->name);
    program.diagnostics.sort_from(first_message, files);
}
