#include "tools/sqcc/parser.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "tools/sqasm/predefined.h"
#include "tools/sqcc/constant.h"

namespace {

std::string unique_label(CProgram& program, const std::string& base) {
    std::string label = base;
    for (int n = 2; program.labels.count(label); ++n) label = base + "_" + std::to_string(n);
    program.labels.insert(label);
    return label;
}

struct Symbol {
    Variable* var = nullptr;
    Function* func = nullptr;
    Type* typedef_type = nullptr;
    bool is_enum = false;
    std::int64_t enum_value = 0;
};

struct Scope {
    std::map<std::string, Symbol> names;
    std::map<std::string, Type*> tags;
};

struct Storage {
    bool is_typedef = false, is_static = false, is_extern = false, is_const = false, is_noreturn = false;
};

// Unwinds the whole parse of a unit: at the end of its tokens after a
// mistake there, or when the diagnostics are full.
struct StopParse {};

const char* const unsupported_keywords[][2] = {
    {"float", "floating point is not supported"},
    {"double", "floating point is not supported"},
    {"union", "unions are not supported"},
    {"goto", "'goto' is not supported"},
    {"_Complex", "complex types are not supported"},
    {"_Atomic", "atomic types are not supported"},
    {"_Thread_local", "thread-local storage is not supported"},
    {"_Generic", "'_Generic' is not supported"},
    {"_Alignas", "'_Alignas' is not supported"},
    {"asm", "inline assembly is not supported"},
    {"__asm__", "inline assembly is not supported"},
};

class Parser {
public:
    Parser(const std::vector<CToken>& tokens, CProgram& program, int unit) : t_(tokens), prog_(program), unit_(unit) {
        scopes_.emplace_back();
        int_ = basic(TypeKind::Int);
        uint_ = basic(TypeKind::Int, true);
        char_ = basic(TypeKind::Char);
        uchar_ = basic(TypeKind::Char, true);
        bool_ = basic(TypeKind::Bool, true);
        void_ = basic(TypeKind::Void);
        error_ = basic(TypeKind::Int);
    }

    // Each declaration that goes wrong is reported and skipped, and the
    // parse goes on with the next one.
    void unit() {
        try {
            while (peek().kind != CTokenKind::End) {
                if (accept(";")) continue;
                try {
                    external_declaration();
                } catch (const CompileError& e) {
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

private:
    const std::vector<CToken>& t_;
    std::size_t i_ = 0;
    CProgram& prog_;
    int unit_;  // the translation unit's number, which qualifies its static names
    std::vector<Scope> scopes_;
    Function* fn_ = nullptr;
    int loops_ = 0;
    std::vector<Node*> switches_;
    int depth_ = 0;  // nesting of the parse, bounded so that no input exhausts the stack
    Type *int_, *uint_, *char_, *uchar_, *bool_, *void_;
    // The type of an expression that had a mistake: it takes part in no
    // further checks, so that one mistake gives one message.
    Type* error_;
    std::set<std::string> undeclared_;  // names reported undeclared in this function
    bool goto_reported_ = false;        // in this function (its labels are then passed over)

    // ------------------------------------------------------------ tokens

    struct Nesting {
        Parser& p;
        explicit Nesting(Parser& parser) : p(parser) {
            if (++p.depth_ > 1000) p.fail_here("nesting too deep");
        }
        ~Nesting() { --p.depth_; }
    };

    const CToken& peek(std::size_t ahead = 0) const {
        std::size_t k = std::min(i_ + ahead, t_.size() - 1);
        return t_[k];
    }
    bool is(const char* text, std::size_t ahead = 0) const {
        const CToken& t = peek(ahead);
        return (t.kind == CTokenKind::Punct || t.kind == CTokenKind::Identifier) && t.text == text;
    }
    bool accept(const char* text) {
        if (!is(text)) return false;
        ++i_;
        return true;
    }
    const CToken& next() {
        const CToken& t = peek();
        if (i_ < t_.size() - 1) ++i_;
        return t;
    }
    // A mistake that ends the parse of the current statement or
    // declaration (the parse recovers at the next one).
    [[noreturn]] void fail(const SourcePos& pos, const std::string& message) { throw CompileError(pos, message); }
    [[noreturn]] void fail_here(const std::string& message) { fail(peek().pos, message); }
    // A mistake the parse goes on after.
    void error(const SourcePos& pos, const std::string& message) {
        prog_.diagnostics.error(pos, message);
        if (prog_.diagnostics.full()) throw StopParse{};
    }
    // An error, and the expression that stands for the mistaken one.
    NodePtr bad(const SourcePos& pos, const std::string& message) {
        error(pos, message);
        return error_node(pos);
    }
    NodePtr error_node(const SourcePos& pos) { return number(0, pos, error_); }
    bool is_bad(const Node* e) const { return e->type == error_; }

    // A caught mistake is recorded; at the end of the tokens nothing is left
    // to recover in.
    void recover(const CompileError& e) {
        error(e.pos, e.what());
        if (peek().kind == CTokenKind::End) throw StopParse{};
    }
    // Whether the parse stands inside parentheses (a condition, a for's
    // header, a call's arguments): a ')' without its '(' comes before the
    // next brace.
    bool inside_parentheses() const {
        int depth = 0;
        for (std::size_t k = i_; t_[k].kind != CTokenKind::End; ++k) {
            if (t_[k].kind != CTokenKind::Punct) continue;
            const std::string& p = t_[k].text;
            if (p == "{" || p == "}") return false;
            if (p == "(") ++depth;
            if (p == ")" && depth-- == 0) return true;
        }
        return false;
    }
    // Past the rest of a mistaken statement: to and over the next ';' or
    // braced block, or to the '}' that closes the enclosing block.
    void skip_statement() {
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
                if (braces == 0) return;
                if (--braces == 0 && parens == 0) {
                    ++i_;
                    return;
                }
            }
            ++i_;
        }
    }
    // Past the rest of a mistaken declaration at file scope: a function's
    // body ends it, or a ';' outside braces.
    void skip_declaration() {
        int braces = 0;
        while (peek().kind != CTokenKind::End) {
            if (is(";") && braces == 0) {
                ++i_;
                return;
            }
            if (is("{")) ++braces;
            if (is("}") && braces > 0 && --braces == 0) {
                ++i_;
                if (starts_type() || is(";")) return;  // a function's body; else "} name;" goes on to the ';'
                continue;
            }
            ++i_;
        }
    }
    void expect(const char* text) {
        if (accept(text)) return;
        const CToken& t = peek();
        std::string what = t.kind == CTokenKind::End ? "end of input" : "'" + t.text + "'";
        if (t.kind == CTokenKind::String) what = "string literal";
        // A missing ';' is reported after the token it should follow, as C
        // programmers expect, and the parse goes on as if it were there.
        if (std::string(text) == ";" && i_ > 0 && t.kind != CTokenKind::End) {
            SourcePos after = t_[i_ - 1].pos;
            after.column += static_cast<int>(t_[i_ - 1].kind == CTokenKind::String ? 2 : t_[i_ - 1].text.size());
            if (t_[i_ - 1].kind != CTokenKind::String) {
                error(after, "expected ';' before " + what);
                return;
            }
        }
        fail_here(std::string("expected '") + text + "' before " + what);
    }
    std::string identifier(const char* what) {
        const CToken& t = peek();
        if (t.kind != CTokenKind::Identifier || is_keyword(t.text)) fail_here(std::string("expected ") + what);
        ++i_;
        return t.text;
    }
    void warn(const SourcePos& pos, const std::string& message) { prog_.diagnostics.warning(pos, message); }

    static bool is_keyword(const std::string& s) {
        static const char* const words[] = {
            "void", "char", "short", "int", "long", "signed", "unsigned", "_Bool", "struct", "enum", "typedef",
            "static", "extern", "const", "volatile", "inline", "register", "auto", "restrict", "if", "else",
            "while", "do", "for", "switch", "case", "default", "break", "continue", "return", "sizeof",
            "float", "double", "union", "goto", "_Noreturn", "__restrict", "__inline", "__inline__"};
        for (const char* w : words)
            if (s == w) return true;
        return false;
    }

    // ------------------------------------------------------------ types

    Type* make(Type t) { return prog_.types.make(std::move(t)); }
    Type* basic(TypeKind kind, bool is_unsigned = false) {
        Type t;
        t.kind = kind;
        t.is_unsigned = is_unsigned;
        return make(t);
    }
    Type* pointer_to(Type* base) {
        Type t;
        t.kind = TypeKind::Pointer;
        t.base = base;
        return make(t);
    }
    Type* array_of(Type* base, std::int64_t length) {
        Type t;
        t.kind = TypeKind::Array;
        t.base = base;
        t.length = length;
        return make(t);
    }

    Symbol* find(const std::string& name) {
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
            auto it = s->names.find(name);
            if (it != s->names.end()) return &it->second;
        }
        return nullptr;
    }
    Type* find_typedef(const CToken& t) {
        if (t.kind != CTokenKind::Identifier) return nullptr;
        Symbol* s = find(t.text);
        return s ? s->typedef_type : nullptr;
    }

    bool starts_type(std::size_t ahead = 0) {
        const CToken& t = peek(ahead);
        if (t.kind != CTokenKind::Identifier) return false;
        static const char* const words[] = {"void", "char", "short", "int", "long", "signed", "unsigned", "_Bool",
                                            "struct", "enum", "typedef", "static", "extern", "const", "volatile",
                                            "inline", "register", "auto", "restrict", "float", "double", "union",
                                            "_Noreturn", "__restrict", "__inline", "__inline__", "_Complex",
                                            "_Atomic", "_Thread_local", "_Alignas"};
        for (const char* w : words)
            if (t.text == w) return true;
        return find_typedef(t) != nullptr;
    }

    // A keyword outside the subset (the types declspec takes in its stead
    // aside) ends the statement or declaration.
    void check_unsupported(const CToken& t) {
        if (t.kind != CTokenKind::Identifier || t.text == "float" || t.text == "double" || t.text == "union") return;
        if (t.text == "goto") goto_reported_ = true;
        for (const auto& entry : unsupported_keywords)
            if (t.text == entry[0]) fail(t.pos, entry[1]);
    }

    Type* declspec(Storage* storage) {
        int longs = 0, shorts = 0, ints = 0, chars = 0, signeds = 0, unsigneds = 0, voids = 0, bools = 0, floats = 0;
        Type* named = nullptr;
        SourcePos start = peek().pos;
        while (true) {
            const CToken& t = peek();
            check_unsupported(t);
            if (t.kind != CTokenKind::Identifier) break;
            const std::string& w = t.text;
            if (w == "typedef" || w == "static" || w == "extern") {
                if (!storage) fail(t.pos, "storage class '" + w + "' is not allowed here");
                if (w == "typedef") storage->is_typedef = true;
                if (w == "static") storage->is_static = true;
                if (w == "extern") storage->is_extern = true;
                ++i_;
            } else if (w == "const") {
                if (storage) storage->is_const = true;
                ++i_;
            } else if (w == "_Noreturn") {
                if (storage) storage->is_noreturn = true;
                ++i_;
            } else if (w == "volatile" || w == "inline" || w == "register" || w == "auto" || w == "restrict" ||
                       w == "__restrict" || w == "__inline" || w == "__inline__") {
                ++i_;
            } else if (w == "float" || w == "double") {
                // Reported, and taken as an integer type so that the rest is checked.
                error(t.pos, "floating point is not supported");
                ++floats, ++i_;
            } else if (w == "void") {
                ++voids, ++i_;
            } else if (w == "_Bool") {
                ++bools, ++i_;
            } else if (w == "char") {
                ++chars, ++i_;
            } else if (w == "short") {
                ++shorts, ++i_;
            } else if (w == "int") {
                ++ints, ++i_;
            } else if (w == "long") {
                ++longs, ++i_;
            } else if (w == "signed") {
                ++signeds, ++i_;
            } else if (w == "unsigned") {
                ++unsigneds, ++i_;
            } else if (w == "struct" || w == "union") {
                if (named) fail(t.pos, "two or more data types in declaration specifiers");
                if (w == "union") error(t.pos, "unions are not supported");  // and read as a struct
                ++i_;
                named = struct_specifier(t.pos);
            } else if (w == "enum") {
                if (named) fail(t.pos, "two or more data types in declaration specifiers");
                ++i_;
                named = enum_specifier();
            } else if (Type* td = find_typedef(t)) {
                if (named || voids || bools || chars || shorts || ints || longs || signeds || unsigneds || floats) break;
                named = td;
                ++i_;
            } else {
                break;
            }
        }
        int basic = voids + bools + chars + shorts + ints + longs + signeds + unsigneds + floats;
        if (named) {
            if (basic) fail(start, "two or more data types in declaration specifiers");
            return named;
        }
        if (basic == 0) {
            if (storage && (storage->is_static || storage->is_extern || storage->is_typedef || storage->is_const))
                return int_;  // "static x;" means static int
            fail(start, peek().kind == CTokenKind::Identifier ? "unknown type name '" + peek().text + "'"
                                                              : "expected a type");
        }
        if (signeds && unsigneds) fail(start, "both 'signed' and 'unsigned' in declaration specifiers");
        if (voids) {
            if (basic != 1) fail(start, "two or more data types in declaration specifiers");
            return void_;
        }
        if (bools) {
            if (basic != 1) fail(start, "two or more data types in declaration specifiers");
            return bool_;
        }
        if (chars) {
            if (chars > 1 || shorts || ints || longs || floats) fail(start, "two or more data types in declaration specifiers");
            return unsigneds ? uchar_ : char_;
        }
        if (floats) return int_;
        if (longs > 2 || shorts > 1 || ints > 1 || (shorts && longs))
            fail(start, "two or more data types in declaration specifiers");
        return unsigneds ? uint_ : int_;
    }

    Type* struct_specifier(const SourcePos& pos) {
        Nesting nesting(*this);
        std::string tag;
        if (peek().kind == CTokenKind::Identifier && !is_keyword(peek().text)) tag = next().text;
        if (tag.empty() && !is("{")) fail_here("expected '{' or a tag after 'struct'");
        if (!is("{")) {
            // A use: the innermost visible tag, or a new incomplete one here.
            for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
                auto it = s->tags.find(tag);
                if (it != s->tags.end()) return it->second;
            }
            Type t;
        t.kind = TypeKind::Struct;
            t.complete = false;
            t.tag = tag;
            return scopes_.back().tags[tag] = make(t);
        }
        ++i_;
        Type* st = nullptr;
        if (!tag.empty()) {
            auto it = scopes_.back().tags.find(tag);
            if (it != scopes_.back().tags.end()) {
                if (it->second->complete) fail(pos, "redefinition of 'struct " + tag + "'");
                st = it->second;
            }
        }
        if (!st) {
            Type t;
        t.kind = TypeKind::Struct;
            t.complete = false;
            t.tag = tag;
            st = make(t);
            if (!tag.empty()) scopes_.back().tags[tag] = st;
        }
        std::vector<Member> members;
        std::int64_t offset = 0, align = 1;
        while (!accept("}")) {
            if (peek().kind == CTokenKind::End) fail_here("expected '}' before end of input");
            Type* base = declspec(nullptr);
            do {
                if (is(";") && base->kind == TypeKind::Struct) break;  // an anonymous struct member's tag only
                SourcePos mpos = peek().pos;
                std::string name;
                Type* mt = declarator(base, &name, &mpos);
                if (is(":")) fail_here("bit-fields are not supported");
                if (name.empty()) fail(mpos, "expected a member name");
                if (mt->kind == TypeKind::Function) fail(mpos, "member '" + name + "' declared as a function");
                if (mt->kind == TypeKind::Void || (mt->kind == TypeKind::Struct && !mt->complete) ||
                    (mt->kind == TypeKind::Array && mt->length < 0))
                    fail(mpos, "member '" + name + "' has incomplete type");
                for (const Member& m : members)
                    if (m.name == name) fail(mpos, "duplicate member '" + name + "'");
                std::int64_t a = align_of(mt);
                offset = (offset + a - 1) / a * a;
                members.push_back({name, mt, offset});
                offset += size_of(mt);
                align = std::max(align, a);
            } while (accept(","));
            expect(";");
        }
        st->members = std::move(members);
        st->struct_size = (offset + align - 1) / align * align;
        st->complete = true;
        return st;
    }

    Type* enum_specifier() {
        if (peek().kind == CTokenKind::Identifier && !is_keyword(peek().text)) next();
        if (!accept("{")) return int_;
        std::int64_t value = 0;
        while (!accept("}")) {
            SourcePos pos = peek().pos;
            std::string name = identifier("an enumerator name");
            if (accept("=")) value = constant_expression();
            if (scopes_.back().names.count(name)) fail(pos, "redeclaration of '" + name + "'");
            Symbol s;
            s.is_enum = true;
            s.enum_value = value++;
            scopes_.back().names[name] = s;
            if (!accept(",")) {
                expect("}");
                break;
            }
        }
        return int_;
    }

    // A declarator around base; the name (if any) goes to *name. An
    // abstract declarator (casts, sizeof, prototypes) has none.
    Type* declarator(Type* base, std::string* name, SourcePos* name_pos) {
        Nesting nesting(*this);
        while (accept("*")) {
            base = pointer_to(base);
            while (accept("const") || accept("volatile") || accept("restrict") || accept("__restrict")) {
            }
        }
        if (is("(") && !starts_type(1) && !is(")", 1)) {
            // A nested declarator: the suffix after it applies first.
            ++i_;
            std::size_t start = i_;
            int depth = 1;
            while (depth > 0) {
                if (peek().kind == CTokenKind::End) fail_here("expected ')' before end of input");
                if (is("(")) ++depth;
                if (is(")")) --depth;
                ++i_;
            }
            Type* outer = type_suffix(base);
            std::size_t end = i_;
            i_ = start;
            Type* whole = declarator(outer, name, name_pos);
            expect(")");
            i_ = end;
            return whole;
        }
        if (peek().kind == CTokenKind::Identifier && !is_keyword(peek().text) && name) {
            *name_pos = peek().pos;
            *name = next().text;
        }
        return type_suffix(base);
    }

    Type* type_suffix(Type* base) {
        if (is("(")) {
            SourcePos pos = peek().pos;
            ++i_;
            return function_suffix(base, pos);
        }
        if (accept("[")) {
            std::int64_t length = -1;
            if (!is("]")) {
                SourcePos pos = peek().pos;
                NodePtr e = conditional();
                if (!const_eval(e.get(), length)) fail(pos, "variable-length arrays are not supported");
                if (length < 0) fail(pos, "size of array is negative");
            }
            expect("]");
            Type* element = type_suffix(base);
            if (element->kind == TypeKind::Array && element->length < 0)
                fail_here("array type has incomplete element type");
            return array_of(element, length);
        }
        return base;
    }

    Type* function_suffix(Type* ret, const SourcePos& pos) {
        Type f;
        f.kind = TypeKind::Function;
        f.base = ret;
        if (ret->kind == TypeKind::Array) fail(pos, "function cannot return an array");
        if (ret->kind == TypeKind::Function) fail(pos, "function cannot return a function");
        if (ret->kind == TypeKind::Struct) fail(pos, "returning a struct by value is not supported");
        if (is("void") && is(")", 1)) {
            i_ += 2;
            return make(f);
        }
        while (!accept(")")) {
            if (!f.params.empty()) expect(",");
            if (accept("...")) {
                f.variadic = true;
                expect(")");
                break;
            }
            if (peek().kind == CTokenKind::Identifier && !starts_type() && (is(",", 1) || is(")", 1)))
                fail_here("old-style (K&R) parameter lists are not supported");
            Type* base = declspec(nullptr);
            std::string name;
            SourcePos ppos = peek().pos;
            Type* pt = declarator(base, &name, &ppos);
            if (pt->kind == TypeKind::Array) pt = pointer_to(pt->base);
            if (pt->kind == TypeKind::Function) pt = pointer_to(pt);
            if (pt->kind == TypeKind::Struct) fail(ppos, "passing a struct by value is not supported");
            if (pt->kind == TypeKind::Void) fail(ppos, "parameter has type void");
            f.params.push_back(pt);
            f.param_names.push_back(name);
            f.param_positions.push_back(ppos);
        }
        return make(f);
    }

    Type* type_name_() {
        Type* base = declspec(nullptr);
        SourcePos pos;
        return declarator(base, nullptr, &pos);
    }

    // ------------------------------------------------------ declarations

    void declare(const std::string& name, const SourcePos& pos, Symbol s) {
        auto& names = scopes_.back().names;
        auto it = names.find(name);
        if (it != names.end()) {
            bool both_functions = it->second.func && s.func;
            bool both_extern_vars = it->second.var && s.var && it->second.var == s.var;
            if (!both_functions && !both_extern_vars) fail(pos, "redeclaration of '" + name + "'");
        }
        names[name] = s;
    }

    Variable* new_variable(const std::string& name, Type* type, const SourcePos& pos) {
        prog_.variables.push_back(std::make_unique<Variable>());
        Variable* v = prog_.variables.back().get();
        v->name = name;
        v->type = type;
        v->pos = pos;
        return v;
    }

    Function* function_named(const std::string& name, Type* type, const SourcePos& pos, bool is_static) {
        Symbol* existing = scopes_.front().names.count(name) ? &scopes_.front().names[name] : nullptr;
        if (existing && existing->func) {
            if (!same_type(existing->func->type, type)) fail(pos, "conflicting types for '" + name + "'");
            return existing->func;
        }
        if (existing) fail(pos, "'" + name + "' redeclared as a different kind of symbol");
        if (!is_static) {
            auto it = prog_.external_functions.find(name);
            if (it != prog_.external_functions.end()) {
                if (!same_type(it->second->type, type)) fail(pos, "conflicting types for '" + name + "'");
                Symbol s;
                s.func = it->second;
                scopes_.front().names[name] = s;
                return it->second;
            }
        }
        prog_.functions.push_back(std::make_unique<Function>());
        Function* f = prog_.functions.back().get();
        f->name = name;
        f->type = type;
        f->pos = pos;
        f->label = is_static ? static_label(prog_, unit_, name) : make_label(prog_, name);
        // The C library's functions that end the program.
        f->no_return = !is_static && (name == "exit" || name == "abort" || name == "_Exit" || name == "__assert_fail");
        if (!is_static) prog_.external_functions[name] = f;
        Symbol s;
        s.func = f;
        scopes_.front().names[name] = s;
        return f;
    }

    void external_declaration() {
        Storage storage;
        SourcePos start = peek().pos;
        Type* base = declspec(&storage);
        if (accept(";")) return;
        bool first = true;
        do {
            std::string name;
            SourcePos pos = peek().pos;
            Type* type = declarator(base, &name, &pos);
            if (name.empty()) fail(pos, "expected an identifier");
            if (storage.is_typedef) {
                Symbol s;
                s.typedef_type = type;
                declare(name, pos, s);
                continue;
            }
            if (type->kind == TypeKind::Function) {
                Function* f = function_named(name, type, pos, storage.is_static);
                f->no_return = f->no_return || storage.is_noreturn;
                if (first && is("{")) {
                    if (f->body) fail(pos, "redefinition of '" + name + "'");
                    f->pos = pos;
                    // The definition's parameter names.
                    f->type = type;
                    function_body(f);
                    return;
                }
                continue;
            }
            global_variable(name, type, pos, storage);
            first = false;
        } while (accept(","));
        (void)start;
        expect(";");
    }

    void global_variable(const std::string& name, Type* type, const SourcePos& pos, const Storage& storage) {
        if (type->kind == TypeKind::Void) fail(pos, "variable '" + name + "' declared void");
        Variable* v = nullptr;
        Symbol* existing = scopes_.front().names.count(name) ? &scopes_.front().names[name] : nullptr;
        if (existing && existing->var) {
            v = existing->var;
            if (!same_type(v->type, type)) fail(pos, "conflicting types for '" + name + "'");
            if (v->type->kind == TypeKind::Array && v->type->length < 0) v->type = type;
        } else if (existing) {
            fail(pos, "'" + name + "' redeclared as a different kind of symbol");
        } else if (!storage.is_static && prog_.external_variables.count(name)) {
            v = prog_.external_variables[name];
            if (!same_type(v->type, type)) fail(pos, "conflicting types for '" + name + "'");
        } else {
            v = new_variable(name, type, pos);
            v->is_global = true;
            v->defined = false;
            v->is_const = storage.is_const && type->kind != TypeKind::Pointer;
            v->label = storage.is_static ? static_label(prog_, unit_, name) : make_label(prog_, name);
            if (!storage.is_static) prog_.external_variables[name] = v;
            prog_.globals.push_back(v);
        }
        Symbol s;
        s.var = v;
        scopes_.front().names[name] = s;
        if (accept("=")) {
            if (storage.is_extern) warn(pos, "'" + name + "' initialized and declared 'extern'");
            if (v->has_init) fail(pos, "redefinition of '" + name + "'");
            global_initializer(v);
            v->defined = true;
        } else if (!storage.is_extern) {
            v->defined = true;  // a tentative definition
        }
        if (v->defined && (v->type->kind == TypeKind::Struct && !v->type->complete))
            fail(pos, "storage size of '" + name + "' isn't known");
    }

    void function_body(Function* f) {
        fn_ = f;
        undeclared_.clear();
        goto_reported_ = false;
        int errors = prog_.diagnostics.errors();
        scopes_.emplace_back();
        const Type* type = f->type;
        for (std::size_t k = 0; k < type->params.size(); ++k) {
            const std::string& pname = type->param_names[k];
            if (pname.empty()) {
                error(type->param_positions[k], "parameter name omitted");
                continue;
            }
            Variable* v = new_variable(pname, type->params[k], type->param_positions[k]);
            v->is_param = true;
            v->param_index = static_cast<int>(k);
            f->params.push_back(v);
            f->locals.push_back(v);
            Symbol s;
            s.var = v;
            declare(pname, v->pos, s);
        }
        f->body = compound_statement();
        SourcePos end = t_[i_ - 1].pos;
        scopes_.pop_back();
        fn_ = nullptr;
        // What a skipped statement held would make these warnings wrong.
        if (prog_.diagnostics.errors() == errors) {
            for (const std::vector<Variable*>* list : {&f->locals, &f->statics})
                for (const Variable* v : *list)
                    if (!v->used && !v->is_param) warn(v->pos, "unused variable '" + v->name + "'");
            if (f->type->base->kind != TypeKind::Void && f->name != "main" && completes(f->body.get()))
                warn(end, "control reaches end of non-void function");
        }
    }

    // Whether control can reach the end of statement s.
    static bool completes(const Node* s) {
        std::int64_t v;
        switch (s->kind) {
        case NodeKind::Return:
        case NodeKind::Break:
        case NodeKind::Continue: return false;
        case NodeKind::ExprStmt: return !never_returns(s->lhs.get());
        case NodeKind::Block: {
            bool reachable = true;
            for (const auto& c : s->list) {
                if (c->kind == NodeKind::Case) reachable = true;  // entered from its switch
                if (reachable) reachable = completes(c.get());
            }
            return reachable;
        }
        case NodeKind::If: return !s->els || completes(s->then.get()) || completes(s->els.get());
        case NodeKind::While:
        case NodeKind::For: {
            bool forever = !s->cond || (const_eval(s->cond.get(), v) && v != 0);
            return !forever || jumps_out(s->then.get(), "break");
        }
        case NodeKind::DoWhile: {
            if (jumps_out(s->then.get(), "break")) return true;
            if (const_eval(s->cond.get(), v) && v != 0) return false;
            return completes(s->then.get()) || jumps_out(s->then.get(), "continue");
        }
        case NodeKind::Switch: {
            bool has_default = false;
            for (const Node* c : s->cases) has_default = has_default || c->is_default;
            return !has_default || completes(s->then.get()) || jumps_out(s->then.get(), "break");
        }
        case NodeKind::Case: return completes(s->then.get());
        default: return true;
        }
    }

    // A call of a function that never returns (exit, abort, a _Noreturn one).
    static bool never_returns(const Node* e) {
        if (e->kind == NodeKind::Cast) return never_returns(e->lhs.get());
        return e->kind == NodeKind::Call && e->lhs->kind == NodeKind::FuncRef && e->lhs->func->no_return;
    }

    // Whether s has a break (or continue) that leaves the loop or switch
    // around s: nested loops (and, for break, switches) keep their own.
    static bool jumps_out(const Node* s, const char* kind) {
        if (!s) return false;
        bool is_break = std::string(kind) == "break";
        switch (s->kind) {
        case NodeKind::Break: return is_break;
        case NodeKind::Continue: return !is_break;
        case NodeKind::While:
        case NodeKind::DoWhile:
        case NodeKind::For: return false;
        case NodeKind::Switch: return !is_break && jumps_out(s->then.get(), kind);
        case NodeKind::Block:
            for (const auto& c : s->list)
                if (jumps_out(c.get(), kind)) return true;
            return false;
        case NodeKind::If: return jumps_out(s->then.get(), kind) || jumps_out(s->els.get(), kind);
        case NodeKind::Case: return jumps_out(s->then.get(), kind);
        default: return false;
        }
    }

    // --------------------------------------------------------- initialisers

    // A global's initial bytes: constant expressions and addresses only.
    void global_initializer(Variable* v) {
        v->has_init = true;
        if (v->type->kind == TypeKind::Array && v->type->length < 0) {
            std::int64_t count = 0;
            if (peek().kind == CTokenKind::String && is_byte(v->type->base)) {
                count = static_cast<std::int64_t>(string_literal_bytes().size()) + 1;
            } else if (is("{")) {
                count = count_elements();
            } else {
                fail_here("invalid initializer");
            }
            v->type = array_of(v->type->base, count);
        }
        constant_initializer(v, v->type, 0);
    }

    std::string string_literal_bytes() {
        std::size_t k = i_;
        std::string bytes;
        while (t_[k].kind == CTokenKind::String) bytes += t_[k++].text;
        return bytes;
    }

    // Elements of a brace list at the current token (for arrays of unknown size).
    std::int64_t count_elements() {
        std::size_t k = i_ + 1;
        int depth = 0;
        std::int64_t count = 0;
        bool any = false;
        for (;; ++k) {
            const CToken& t = t_[k];
            if (t.kind == CTokenKind::End) break;
            if (t.kind == CTokenKind::Punct && (t.text == "{" || t.text == "(" || t.text == "[")) ++depth;
            if (t.kind == CTokenKind::Punct && (t.text == "}" || t.text == ")" || t.text == "]")) {
                if (depth == 0) break;
                --depth;
            }
            if (depth == 0 && t.kind == CTokenKind::Punct && t.text == ",") {
                ++count;
                any = false;
                continue;
            }
            any = true;
        }
        return count + (any ? 1 : 0);
    }

    void constant_initializer(Variable* v, Type* type, std::int64_t offset) {
        Nesting nesting(*this);
        if (is("{") && is(".", 1)) fail(peek(1).pos, "designated initializers are not supported");
        if (is("{") && is("[", 1)) fail(peek(1).pos, "designated initializers are not supported");
        if (type->kind == TypeKind::Array) {
            if (peek().kind == CTokenKind::String && is_byte(type->base)) {
                std::string bytes = string_literal_bytes();
                while (peek().kind == CTokenKind::String) next();
                for (std::size_t k = 0; k < bytes.size() && static_cast<std::int64_t>(k) < type->length; ++k)
                    v->init.push_back({offset + static_cast<std::int64_t>(k), 1,
                                       std::to_string(static_cast<unsigned char>(bytes[k]))});
                return;
            }
            bool braces = accept("{");
            std::int64_t element = size_of(type->base);
            for (std::int64_t k = 0; braces ? !is("}") : k < type->length; ++k) {
                if (k > 0 && braces) {
                    expect(",");
                    if (is("}")) break;
                }
                if (k >= type->length) fail_here("excess elements in array initializer");
                constant_initializer(v, type->base, offset + k * element);
                if (!braces && (is("}") || !is(","))) break;
                if (!braces) {
                    if (k + 1 < type->length) expect(",");
                }
            }
            if (braces) expect("}");
            return;
        }
        if (type->kind == TypeKind::Struct) {
            bool braces = accept("{");
            for (std::size_t k = 0; k < type->members.size(); ++k) {
                if (braces && is("}")) break;
                if (k > 0) {
                    if (braces) {
                        expect(",");
                        if (is("}")) break;
                    } else if (!is(",") || is("}", 1)) {
                        break;
                    } else {
                        expect(",");
                    }
                }
                constant_initializer(v, type->members[k].type, offset + type->members[k].offset);
            }
            if (braces) {
                if (is(",") && !is("}", 1)) fail(peek(1).pos, "excess elements in struct initializer");
                accept(",");
                expect("}");
            }
            return;
        }
        bool braces = accept("{");
        SourcePos pos = peek().pos;
        NodePtr e = assignment();
        if (braces) {
            accept(",");
            expect("}");
        }
        std::string value;
        std::int64_t number;
        if (const_eval(e.get(), number)) {
            if (type->kind == TypeKind::Pointer && number != 0)
                warn(pos, "initialization of '" + type_name(type) + "' from '" + type_name(e->type) +
                              "' makes pointer from integer without a cast");
            number = truncate_to(type, number);
            value = std::to_string(number);
        } else if (!address_constant(e.get(), value)) {
            fail(pos, "initializer element is not constant");
        } else if (is_byte(type) || type->kind == TypeKind::Int) {
            if (is_byte(type)) fail(pos, "initializer element is not computable at load time");
        }
        v->init.push_back({offset, is_byte(type) ? 1 : 8, value});
    }

    // The assembler expression for an address known at load time.
    bool address_constant(Node* e, std::string& out) {
        std::string label;
        std::int64_t offset = 0;
        if (!address_of_constant(e, label, offset)) return false;
        out = offset ? label + " + " + std::to_string(offset) : label;
        if (offset < 0) out = label + " - " + std::to_string(-offset);
        return true;
    }
    bool address_of_constant(Node* e, std::string& label, std::int64_t& offset) {
        switch (e->kind) {
        case NodeKind::Cast: return address_of_constant(e->lhs.get(), label, offset);
        case NodeKind::String:
            label = intern_string(e->text);
            return true;
        case NodeKind::FuncRef:
            label = e->func->label;
            e->func->address_taken = true;
            e->func->used = true;
            return true;
        case NodeKind::AddressOf: return lvalue_constant(e->lhs.get(), label, offset);
        case NodeKind::Binary:
            if ((e->op == "+" || e->op == "-") && e->type->kind == TypeKind::Pointer) {
                std::int64_t n;
                if (!const_eval(e->rhs.get(), n) || !address_of_constant(e->lhs.get(), label, offset)) return false;
                offset += (e->op == "+" ? n : -n) * size_of(e->type->base);
                return true;
            }
            return false;
        default: return false;
        }
    }
    bool lvalue_constant(Node* e, std::string& label, std::int64_t& offset) {
        switch (e->kind) {
        case NodeKind::Var:
            if (!e->var->is_global) return false;
            label = e->var->label;
            return true;
        case NodeKind::String:
            label = intern_string(e->text);
            return true;
        case NodeKind::FuncRef:
            label = e->func->label;
            e->func->address_taken = true;
            e->func->used = true;
            return true;
        case NodeKind::Member:
            if (!lvalue_constant(e->lhs.get(), label, offset)) return false;
            offset += e->member->offset;
            return true;
        case NodeKind::Deref: return address_of_constant(e->lhs.get(), label, offset);
        default: return false;
        }
    }

    std::string intern_string(const std::string& bytes) {
        std::string label = "cc_str" + std::to_string(prog_.strings.size());
        prog_.strings.push_back({label, bytes});
        return label;
    }

    static std::int64_t truncate_to(const Type* type, std::int64_t v) {
        if (type->kind == TypeKind::Bool) return v != 0;
        if (type->kind == TypeKind::Char)
            return type->is_unsigned ? static_cast<std::int64_t>(static_cast<unsigned char>(v))
                                     : static_cast<std::int64_t>(static_cast<signed char>(v));
        return v;
    }

    // A local's initialiser as assignments (after zeroing an aggregate).
    void local_initializer(Variable* v, const SourcePos& pos, std::vector<NodePtr>& out) {
        if (v->type->kind == TypeKind::Array && v->type->length < 0) {
            std::int64_t count = 0;
            if (peek().kind == CTokenKind::String && is_byte(v->type->base))
                count = static_cast<std::int64_t>(string_literal_bytes().size()) + 1;
            else if (is("{"))
                count = count_elements();
            else
                fail_here("invalid initializer");
            v->type = array_of(v->type->base, count);
        }
        if (v->type->kind == TypeKind::Array || v->type->kind == TypeKind::Struct) {
            if (v->type->kind == TypeKind::Struct && !is("{")) {
                NodePtr e = assignment();
                out.push_back(expression_statement(assign(var_node(v, pos), std::move(e), pos, "initialization")));
                return;
            }
            NodePtr zero = node(NodeKind::MemZero, pos);
            zero->lhs = var_node(v, pos);
            zero->type = void_;
            out.push_back(expression_statement(std::move(zero)));
            local_aggregate(v, v->type, [&, v, pos]() { return var_node(v, pos); }, out);
            return;
        }
        bool braces = accept("{");
        NodePtr e = assignment();
        if (braces) {
            accept(",");
            expect("}");
        }
        out.push_back(expression_statement(assign(var_node(v, pos), std::move(e), pos, "initialization")));
    }

    using Place = std::function<NodePtr()>;
    void local_aggregate(Variable* v, Type* type, const Place& place, std::vector<NodePtr>& out) {
        Nesting nesting(*this);
        if (is("{") && (is(".", 1) || is("[", 1))) fail(peek(1).pos, "designated initializers are not supported");
        SourcePos pos = peek().pos;
        if (type->kind == TypeKind::Array) {
            if (peek().kind == CTokenKind::String && is_byte(type->base)) {
                std::string bytes = string_literal_bytes();
                while (peek().kind == CTokenKind::String) next();
                for (std::size_t k = 0; k < bytes.size() && static_cast<std::int64_t>(k) < type->length; ++k) {
                    if (bytes[k] == 0) continue;
                    out.push_back(expression_statement(assign(index_node(place(), static_cast<std::int64_t>(k), pos),
                                                              number(static_cast<signed char>(bytes[k]), pos), pos)));
                }
                return;
            }
            bool braces = accept("{");
            for (std::int64_t k = 0; braces ? !is("}") : k < type->length; ++k) {
                if (k > 0 && braces) {
                    expect(",");
                    if (is("}")) break;
                }
                if (k >= type->length) fail_here("excess elements in array initializer");
                local_aggregate(v, type->base, [&, k, pos]() { return index_node(place(), k, pos); }, out);
                if (!braces) {
                    if (!is(",") || is("}", 1) || k + 1 >= type->length) break;
                    expect(",");
                }
            }
            if (braces) expect("}");
            return;
        }
        if (type->kind == TypeKind::Struct) {
            bool braces = accept("{");
            for (std::size_t k = 0; k < type->members.size(); ++k) {
                if (braces && is("}")) break;
                if (k > 0) {
                    if (braces) {
                        expect(",");
                        if (is("}")) break;
                    } else if (!is(",") || is("}", 1)) {
                        break;
                    } else {
                        expect(",");
                    }
                }
                const Member* m = &type->members[k];
                local_aggregate(v, m->type, [&, m, pos]() { return member_node(place(), m, pos); }, out);
            }
            if (braces) {
                accept(",");
                expect("}");
            }
            return;
        }
        bool braces = accept("{");
        NodePtr e = assignment();
        if (braces) {
            accept(",");
            expect("}");
        }
        std::int64_t n;
        if (const_eval(e.get(), n) && n == 0) return;  // already zero
        out.push_back(expression_statement(assign(place(), std::move(e), pos, "initialization")));
    }

    NodePtr var_node(Variable* v, const SourcePos& pos) {
        NodePtr n = node(NodeKind::Var, pos);
        n->var = v;
        n->type = v->type;
        return n;
    }
    NodePtr index_node(NodePtr base, std::int64_t k, const SourcePos& pos) {
        return deref(binary("+", rvalue(std::move(base)), number(k, pos), pos), pos);
    }
    NodePtr member_node(NodePtr base, const Member* m, const SourcePos& pos) {
        NodePtr n = node(NodeKind::Member, pos);
        n->type = m->type;
        n->member = m;
        n->lhs = std::move(base);
        return n;
    }

    // Declarations inside a function; their initialisers become statements.
    void local_declaration(std::vector<NodePtr>& out) {
        Storage storage;
        Type* base = declspec(&storage);
        if (accept(";")) return;
        do {
            std::string name;
            SourcePos pos = peek().pos;
            Type* type = declarator(base, &name, &pos);
            if (name.empty()) fail(pos, "expected an identifier");
            if (storage.is_typedef) {
                Symbol s;
                s.typedef_type = type;
                declare(name, pos, s);
                continue;
            }
            if (type->kind == TypeKind::Function) {
                Function* f = function_named(name, type, pos, false);
                Symbol s;
                s.func = f;
                declare(name, pos, s);
                continue;
            }
            if (type->kind == TypeKind::Void) fail(pos, "variable '" + name + "' declared void");
            if (storage.is_extern) {
                // The file-scope object of that name, static or not, else one
                // with external linkage.
                Variable* v = nullptr;
                auto file_scope = scopes_.front().names.find(name);
                auto it = prog_.external_variables.find(name);
                if (file_scope != scopes_.front().names.end() && file_scope->second.var) {
                    v = file_scope->second.var;
                } else if (it != prog_.external_variables.end()) {
                    v = it->second;
                } else {
                    v = new_variable(name, type, pos);
                    v->is_global = true;
                    v->defined = false;
                    v->label = make_label(prog_, name);
                    prog_.external_variables[name] = v;
                    prog_.globals.push_back(v);
                }
                Symbol s;
                s.var = v;
                declare(name, pos, s);
                continue;
            }
            Variable* v = new_variable(name, type, pos);
            v->is_const = storage.is_const && type->kind != TypeKind::Pointer;
            Symbol s;
            s.var = v;
            if (storage.is_static) {
                v->is_global = true;
                // "f_name"; in a static function the unit's qualification stays in front.
                std::string base = fn_->label + "_" + name;
                v->label = c_name_of_label(base) != base ? unique_label(prog_, base) : make_label(prog_, base);
                prog_.globals.push_back(v);
                fn_->statics.push_back(v);
                declare(name, pos, s);
                if (accept("=")) global_initializer(v);
                if (type->kind == TypeKind::Struct && !type->complete) fail(pos, "storage size of '" + name + "' isn't known");
                continue;
            }
            fn_->locals.push_back(v);
            declare(name, pos, s);
            if (accept("=")) {
                local_initializer(v, pos, out);
            } else if (type->kind == TypeKind::Array && type->length < 0) {
                fail(pos, "array size missing in '" + name + "'");
            }
            if ((v->type->kind == TypeKind::Struct && !v->type->complete))
                fail(pos, "storage size of '" + name + "' isn't known");
        } while (accept(","));
        expect(";");
    }

    // --------------------------------------------------------- statements

    NodePtr node(NodeKind kind, const SourcePos& pos) {
        NodePtr n = std::make_unique<Node>();
        n->kind = kind;
        n->pos = pos;
        return n;
    }

    NodePtr expression_statement(NodePtr e) {
        NodePtr s = node(NodeKind::ExprStmt, e->pos);
        s->lhs = std::move(e);
        return s;
    }

    NodePtr compound_statement() {
        SourcePos pos = peek().pos;
        expect("{");
        NodePtr block = node(NodeKind::Block, pos);
        scopes_.emplace_back();
        bool after_mistake = false;
        while (!accept("}")) {
            if (peek().kind == CTokenKind::End) fail_here("expected '}' before end of input");
            std::size_t scopes = scopes_.size(), switches = switches_.size();
            int loops = loops_;
            try {
                // A statement that went wrong is reported and skipped; the
                // 'else' of an 'if' skipped so is still checked.
                if (after_mistake && accept("else"))
                    statement();
                else
                    block_item(block->list);
                after_mistake = false;
            } catch (const CompileError& e) {
                scopes_.resize(scopes);
                switches_.resize(switches);
                loops_ = loops;
                recover(e);
                skip_statement();
                after_mistake = true;
            }
        }
        scopes_.pop_back();
        return block;
    }

    void block_item(std::vector<NodePtr>& out) {
        check_unsupported(peek());
        if (starts_type() && !(peek().kind == CTokenKind::Identifier && is(":", 1))) {
            local_declaration(out);
            return;
        }
        out.push_back(statement());
    }

    NodePtr condition_expression() {
        expect("(");
        NodePtr e = expression();
        expect(")");
        return truth_value(std::move(e));
    }

    // The condition of an if, a loop or a for: "if (a = b)" is more often
    // a mistaken "==" than not, unless written "if ((a = b))".
    NodePtr truth_value(NodePtr e) {
        if (e->kind == NodeKind::Assign && !e->parenthesized)
            warn(e->lhs->pos, "suggest parentheses around assignment used as truth value");
        return scalar_condition(std::move(e));
    }

    NodePtr scalar_condition(NodePtr e) {
        e = rvalue(std::move(e));
        if (!is_scalar(e->type)) return bad(e->pos, "used " + type_name(e->type) + " where a scalar is required");
        return e;
    }

    NodePtr statement() {
        Nesting nesting(*this);
        const CToken& t = peek();
        SourcePos pos = t.pos;
        check_unsupported(t);
        if (is("{")) return compound_statement();
        if (accept(";")) return node(NodeKind::Empty, pos);
        if (accept("if")) {
            NodePtr s = node(NodeKind::If, pos);
            s->cond = condition_expression();
            s->then = statement();
            if (accept("else")) s->els = statement();
            return s;
        }
        if (accept("while")) {
            NodePtr s = node(NodeKind::While, pos);
            s->cond = condition_expression();
            ++loops_;
            s->then = statement();
            --loops_;
            return s;
        }
        if (accept("do")) {
            NodePtr s = node(NodeKind::DoWhile, pos);
            ++loops_;
            s->then = statement();
            --loops_;
            expect("while");
            s->cond = condition_expression();
            expect(";");
            return s;
        }
        if (accept("for")) {
            NodePtr s = node(NodeKind::For, pos);
            expect("(");
            scopes_.emplace_back();
            NodePtr block = node(NodeKind::Block, pos);
            if (starts_type()) {
                local_declaration(block->list);
            } else if (!accept(";")) {
                block->list.push_back(expression_statement(expression()));
                expect(";");
            }
            if (!is(";")) s->cond = truth_value(expression());
            expect(";");
            if (!is(")")) s->inc = expression();
            expect(")");
            ++loops_;
            s->then = statement();
            --loops_;
            scopes_.pop_back();
            block->list.push_back(std::move(s));
            return block;
        }
        if (accept("switch")) {
            NodePtr s = node(NodeKind::Switch, pos);
            expect("(");
            NodePtr e = rvalue(expression());
            if (!is_integer(e->type)) e = bad(e->pos, "switch quantity not an integer");
            s->cond = std::move(e);
            expect(")");
            switches_.push_back(s.get());
            s->then = statement();
            switches_.pop_back();
            return s;
        }
        if (accept("case")) {
            SourcePos vpos = peek().pos;
            std::int64_t value = constant_expression();
            expect(":");
            NodePtr s = node(NodeKind::Case, pos);
            s->value = value;
            if (switches_.empty()) {
                error(pos, "case label not within a switch statement");
            } else {
                for (Node* c : switches_.back()->cases)
                    if (!c->is_default && c->value == value) error(vpos, "duplicate case value");
                switches_.back()->cases.push_back(s.get());
            }
            s->then = statement();
            return s;
        }
        if (accept("default")) {
            expect(":");
            NodePtr s = node(NodeKind::Case, pos);
            s->is_default = true;
            if (switches_.empty()) {
                error(pos, "'default' label not within a switch statement");
            } else {
                for (Node* c : switches_.back()->cases)
                    if (c->is_default) error(pos, "multiple default labels in one switch");
                switches_.back()->cases.push_back(s.get());
            }
            s->then = statement();
            return s;
        }
        if (accept("break")) {
            if (loops_ == 0 && switches_.empty()) error(pos, "break statement not within loop or switch");
            expect(";");
            return node(NodeKind::Break, pos);
        }
        if (accept("continue")) {
            if (loops_ == 0) error(pos, "continue statement not within a loop");
            expect(";");
            return node(NodeKind::Continue, pos);
        }
        if (accept("return")) {
            NodePtr s = node(NodeKind::Return, pos);
            Type* ret = fn_->type->base;
            if (!is(";")) {
                NodePtr e = expression();
                if (ret->kind == TypeKind::Void) {
                    if (rvalue_type(e.get())->kind != TypeKind::Void && !is_bad(e.get()))
                        error(e->pos, "'return' with a value, in function returning void");
                    s->lhs = std::move(e);
                } else {
                    s->lhs = convert_for_assignment(std::move(e), ret, "return");
                }
            } else if (ret->kind != TypeKind::Void) {
                warn(pos, "'return' with no value, in function returning non-void");
            }
            expect(";");
            return s;
        }
        if (peek().kind == CTokenKind::Identifier && is(":", 1) && !is_keyword(peek().text)) {
            // The label of a 'goto' already reported says nothing new.
            if (!goto_reported_) error(pos, "labels and 'goto' are not supported");
            i_ += 2;
            return statement();
        }
        NodePtr e = expression();
        expect(";");
        return expression_statement(std::move(e));
    }

    // -------------------------------------------------------- expressions

    std::int64_t constant_expression() {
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

    NodePtr number(std::int64_t v, const SourcePos& pos, Type* type = nullptr) {
        NodePtr n = node(NodeKind::Number, pos);
        n->value = v;
        n->type = type ? type : int_;
        return n;
    }

    Type* rvalue_type(Node* e) {
        if (e->type->kind == TypeKind::Array) return pointer_to(e->type->base);
        if (e->type->kind == TypeKind::Function) return pointer_to(e->type);
        return e->type;
    }

    // Arrays and functions used as values become pointers.
    NodePtr rvalue(NodePtr e) {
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
            if (e->func) {
                e->func->address_taken = true;
            }
            a->lhs = std::move(e);
            return a;
        }
        return e;
    }

    NodePtr cast(NodePtr e, Type* to) {
        e = rvalue(std::move(e));
        if (same_type(e->type, to) && !(to->kind == TypeKind::Struct)) {
            e->type = to;
            return e;
        }
        std::int64_t v;
        if (e->kind == NodeKind::Number && is_scalar(to) && const_eval(e.get(), v)) {
            e->value = truncate_to(to, v);
            e->type = to;
            return e;
        }
        NodePtr c = node(NodeKind::Cast, e->pos);
        c->type = to;
        c->lhs = std::move(e);
        return c;
    }

    // Integer promotion and the usual arithmetic conversions: every integer
    // type is one word, so the result is long or unsigned long.
    Type* arithmetic_type(const Type* a, const Type* b) {
        bool u = (a->kind == TypeKind::Int && a->is_unsigned) || (b->kind == TypeKind::Int && b->is_unsigned);
        return u ? uint_ : int_;
    }
    Type* promoted(const Type* a) { return a->kind == TypeKind::Int && a->is_unsigned ? uint_ : int_; }

    bool is_null_constant(Node* e) {
        std::int64_t v;
        return is_integer(e->type) && const_eval(e, v) && v == 0;
    }

    // e as a value of type to, as assignment converts it; what is
    // "assignment", "initialization", "return" or "passing argument N of 'f'".
    NodePtr convert_for_assignment(NodePtr e, Type* to, const std::string& what) {
        e = rvalue(std::move(e));
        Type* from = e->type;
        SourcePos pos = e->pos;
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
            if (from != to) return incompatible();
            return e;
        }
        if (from->kind == TypeKind::Void) return bad(pos, "void value not ignored as it ought to be");
        if (from->kind == TypeKind::Struct) return incompatible();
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
        return cast(std::move(e), to);
    }

    NodePtr expression() {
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

    // Whether e can be assigned to; when not, an error (none for a
    // mistaken expression).
    bool check_lvalue(Node* e, const SourcePos& pos, const std::string& what) {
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

    // lhs = rhs, or (what "initialization") a local's initial value.
    NodePtr assign(NodePtr lhs, NodePtr rhs, const SourcePos& pos, const char* what = "assignment") {
        bool initialization = std::string(what) == "initialization";
        if (!initialization && !check_lvalue(lhs.get(), pos, "left operand of assignment")) return error_node(pos);
        NodePtr n = node(NodeKind::Assign, pos);
        n->type = lhs->type;
        n->rhs = convert_for_assignment(std::move(rhs), lhs->type, what);
        n->lhs = std::move(lhs);
        return n;
    }

    NodePtr assignment() {
        Nesting nesting(*this);
        NodePtr lhs = conditional();
        static const char* const compound[] = {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
        if (is("=")) {
            SourcePos pos = next().pos;
            return assign(std::move(lhs), assignment(), pos);
        }
        for (const char* op : compound) {
            if (!is(op)) continue;
            SourcePos pos = next().pos;
            NodePtr rhs = rvalue(assignment());
            if (!check_lvalue(lhs.get(), pos, "left operand of assignment") || is_bad(rhs.get())) return error_node(pos);
            std::string bin(op, std::char_traits<char>::length(op) - 1);
            // Checked and typed as lhs op rhs, with lhs evaluated once.
            NodePtr stand_in = std::make_unique<Node>();
            stand_in->kind = NodeKind::Var;
            stand_in->type = lhs->type;
            stand_in->pos = lhs->pos;
            Variable dummy;
            stand_in->var = &dummy;
            NodePtr typed = binary(bin, std::move(stand_in), std::move(rhs), pos);
            if (is_bad(typed.get())) return typed;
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
            n->lhs = std::move(lhs);
            return n;
        }
        return lhs;
    }

    NodePtr conditional() {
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
        if (is_integer(a->type) && is_integer(b->type)) {
            type = arithmetic_type(a->type, b->type);
        } else if (a->type->kind == TypeKind::Pointer && (b->type->kind == TypeKind::Pointer || is_null_constant(b.get()))) {
            type = a->type;
        } else if (b->type->kind == TypeKind::Pointer && is_null_constant(a.get())) {
            type = b->type;
        } else if (a->type->kind == TypeKind::Void && b->type->kind == TypeKind::Void) {
            type = void_;
        } else if (a->type->kind == TypeKind::Struct && a->type == b->type) {
            return bad(pos, "struct values in '?:' are not supported");
        } else {
            return bad(pos, "type mismatch in conditional expression");
        }
        std::int64_t v;
        if (const_eval(c.get(), v) && a->kind == NodeKind::Number && b->kind == NodeKind::Number)
            return cast(v ? std::move(a) : std::move(b), type);
        n->cond = std::move(c);
        n->lhs = type->kind == TypeKind::Void ? std::move(a) : cast(std::move(a), type);
        n->rhs = type->kind == TypeKind::Void ? std::move(b) : cast(std::move(b), type);
        n->type = type;
        return n;
    }

    NodePtr logical(NodeKind kind, NodePtr a, NodePtr b, const SourcePos& pos) {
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

    NodePtr logical_or() {
        NodePtr e = logical_and();
        while (is("||")) {
            SourcePos pos = next().pos;
            e = logical(NodeKind::LogOr, std::move(e), logical_and(), pos);
        }
        return e;
    }
    NodePtr logical_and() {
        NodePtr e = bit_or();
        while (is("&&")) {
            SourcePos pos = next().pos;
            e = logical(NodeKind::LogAnd, std::move(e), bit_or(), pos);
        }
        return e;
    }
    NodePtr bit_or() {
        NodePtr e = bit_xor();
        while (is("|")) {
            SourcePos pos = next().pos;
            e = binary("|", std::move(e), bit_xor(), pos);
        }
        return e;
    }
    NodePtr bit_xor() {
        NodePtr e = bit_and();
        while (is("^")) {
            SourcePos pos = next().pos;
            e = binary("^", std::move(e), bit_and(), pos);
        }
        return e;
    }
    NodePtr bit_and() {
        NodePtr e = equality();
        while (is("&")) {
            SourcePos pos = next().pos;
            e = binary("&", std::move(e), equality(), pos);
        }
        return e;
    }
    NodePtr equality() {
        NodePtr e = relational();
        while (is("==") || is("!=")) {
            const CToken& t = next();
            e = binary(t.text, std::move(e), relational(), t.pos);
        }
        return e;
    }
    NodePtr relational() {
        NodePtr e = shift();
        while (is("<") || is(">") || is("<=") || is(">=")) {
            const CToken& t = next();
            e = binary(t.text, std::move(e), shift(), t.pos);
        }
        return e;
    }
    NodePtr shift() {
        NodePtr e = additive();
        while (is("<<") || is(">>")) {
            const CToken& t = next();
            e = binary(t.text, std::move(e), additive(), t.pos);
        }
        return e;
    }
    NodePtr additive() {
        NodePtr e = multiplicative();
        while (is("+") || is("-")) {
            const CToken& t = next();
            e = binary(t.text, std::move(e), multiplicative(), t.pos);
        }
        return e;
    }
    NodePtr multiplicative() {
        NodePtr e = cast_expression();
        while (is("*") || is("/") || is("%")) {
            const CToken& t = next();
            e = binary(t.text, std::move(e), cast_expression(), t.pos);
        }
        return e;
    }

    // A binary operator's node with its operands converted. For a
    // comparison, value 1 marks an unsigned comparison; for pointer
    // arithmetic, value is the element size to scale by.
    NodePtr binary(const std::string& op, NodePtr a, NodePtr b, const SourcePos& pos) {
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
        if (ta->kind == TypeKind::Void || tb->kind == TypeKind::Void || ta->kind == TypeKind::Struct ||
            tb->kind == TypeKind::Struct)
            return invalid();
        bool pa = ta->kind == TypeKind::Pointer, pb = tb->kind == TypeKind::Pointer;
        if (op == "+" || op == "-") {
            if (pa && pb) {
                if (op == "+") return invalid();
                if (!same_type(ta->base, tb->base) && ta->base->kind != TypeKind::Void) return invalid();
                n->type = int_;
                n->value = std::max<std::int64_t>(1, size_of(ta->base));
            } else if (pa || pb) {
                if (pb && op == "-") return invalid();
                if (pb) std::swap(a, b);
                Type* pt = a->type;
                if (pt->base->kind == TypeKind::Struct && !pt->base->complete)
                    return bad(pos, "arithmetic on a pointer to an incomplete type");
                n->type = pt;
                n->value = std::max<std::int64_t>(1, size_of(pt->base));
                b = cast(std::move(b), int_);
            } else {
                n->type = arithmetic_type(ta, tb);
            }
        } else if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") {
            if (pa || pb) {
                if (!(pa && pb) && !is_null_constant(pa ? b.get() : a.get())) {
                    if (op != "==" && op != "!=") return invalid();
                    warn(pos, "comparison between pointer and integer");
                }
                n->value = 1;
            } else {
                n->value = arithmetic_type(ta, tb)->is_unsigned ? 1 : 0;
                check_signedness(a.get(), b.get(), pos);
            }
            n->type = int_;
        } else {
            if (!is_integer(ta) || !is_integer(tb)) return invalid();
            n->type = (op == "<<" || op == ">>") ? promoted(ta) : arithmetic_type(ta, tb);
        }
        n->lhs = std::move(a);
        n->rhs = std::move(b);
        std::int64_t v;
        if (n->type->kind != TypeKind::Pointer && const_eval(n.get(), v)) return number(v, pos, n->type);
        if ((op == "/" || op == "%") && const_eval(n->rhs.get(), v) && v == 0) warn(pos, "division by zero");
        return n;
    }

    // A signed operand compared with an unsigned one is converted to
    // unsigned: -1 < 1u is false. A constant that is not negative is safe.
    void check_signedness(Node* a, Node* b, const SourcePos& pos) {
        bool ua = promoted(a->type)->is_unsigned, ub = promoted(b->type)->is_unsigned;
        if (ua == ub) return;
        Node* signed_side = ua ? b : a;
        std::int64_t v;
        if (const_eval(signed_side, v) && v >= 0) return;
        warn(pos, "comparison of integer expressions of different signedness: '" + type_name(promoted(a->type)) +
                      "' and '" + type_name(promoted(b->type)) + "'");
    }

    NodePtr cast_expression() {
        Nesting nesting(*this);
        if (is("(") && starts_type(1)) {
            SourcePos pos = next().pos;
            Type* to = type_name_();
            expect(")");
            if (is("{")) fail(peek().pos, "compound literals are not supported");
            NodePtr e = rvalue(cast_expression());
            if (is_bad(e.get())) return e;
            if (to->kind == TypeKind::Struct || to->kind == TypeKind::Array)
                return bad(pos, "conversion to non-scalar type requested");
            if (to->kind != TypeKind::Void && !is_scalar(e->type))
                return bad(pos, "conversion from '" + type_name(e->type) + "' to '" + type_name(to) + "'");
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

    NodePtr deref(NodePtr e, const SourcePos& pos) {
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

    NodePtr increment(NodeKind kind, NodePtr e, const std::string& op, const SourcePos& pos) {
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

    NodePtr unary() {
        const CToken& t = peek();
        SourcePos pos = t.pos;
        if (accept("++")) return increment(NodeKind::PreInc, unary(), "+", pos);
        if (accept("--")) return increment(NodeKind::PreInc, unary(), "-", pos);
        if (accept("&")) {
            NodePtr e = cast_expression();
            if (is_bad(e.get())) return e;
            if (e->kind == NodeKind::FuncRef) return rvalue(std::move(e));
            if (e->kind != NodeKind::Var && e->kind != NodeKind::Deref && e->kind != NodeKind::Member &&
                e->kind != NodeKind::String)
                return bad(pos, "lvalue required as unary '&' operand");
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
            if (e->type->kind == TypeKind::Function) return e;  // *f is f
            if (e->type->kind == TypeKind::Pointer && e->type->base->kind == TypeKind::Function) {
                NodePtr n = node(NodeKind::Deref, pos);
                n->type = e->type->base;
                n->lhs = std::move(e);
                return n;
            }
            return deref(std::move(e), pos);
        }
        if (accept("+")) {
            NodePtr e = rvalue(cast_expression());
            if (is_bad(e.get())) return e;
            if (!is_integer(e->type)) return bad(pos, "wrong type argument to unary plus");
            Type* type = promoted(e->type);
            return cast(std::move(e), type);
        }
        if (accept("-")) {
            NodePtr e = rvalue(cast_expression());
            if (is_bad(e.get())) return e;
            if (!is_integer(e->type)) return bad(pos, "wrong type argument to unary minus");
            Type* type = promoted(e->type);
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
            if (e->kind == NodeKind::Number) return number(~e->value, pos, type);
            NodePtr n = node(NodeKind::BitNot, pos);
            n->type = type;
            n->lhs = std::move(e);
            return n;
        }
        if (accept("!")) {
            NodePtr e = scalar_condition(cast_expression());
            if (is_bad(e.get())) return e;
            if (e->kind == NodeKind::Number) return number(!e->value, pos);
            NodePtr n = node(NodeKind::Not, pos);
            n->type = int_;
            n->lhs = std::move(e);
            return n;
        }
        if (accept("sizeof")) {
            Type* type;
            if (is("(") && starts_type(1)) {
                ++i_;
                type = type_name_();
                expect(")");
            } else {
                type = unary()->type;
            }
            if (type == error_) return error_node(pos);
            if (type->kind == TypeKind::Function) return bad(pos, "invalid application of 'sizeof' to a function type");
            if (type->kind == TypeKind::Void) return bad(pos, "invalid application of 'sizeof' to a void type");
            if ((type->kind == TypeKind::Struct && !type->complete) || (type->kind == TypeKind::Array && type->length < 0))
                return bad(pos, "invalid application of 'sizeof' to incomplete type '" + type_name(type) + "'");
            return number(size_of(type), pos, uint_);
        }
        if (is("_Alignof")) fail(pos, "'_Alignof' is not supported");
        return postfix();
    }

    void mark_address_taken(Node* e) {
        while (e->kind == NodeKind::Member) e = e->lhs.get();
        if (e->kind == NodeKind::Var) e->var->address_taken = true;
    }

    NodePtr postfix() {
        NodePtr e = primary();
        while (true) {
            SourcePos pos = peek().pos;
            if (accept("[")) {
                NodePtr index = expression();
                expect("]");
                NodePtr base = rvalue(std::move(e));
                index = rvalue(std::move(index));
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
                ++i_;
                e = call(std::move(e), pos);
            } else if (accept(".")) {
                if (is_bad(e.get())) {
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
                    e = member(deref(std::move(p), pos), pos);
                }
            } else if (is("++") || is("--")) {
                std::string op = next().text == "++" ? "+" : "-";
                e = increment(NodeKind::PostInc, std::move(e), op, pos);
            } else {
                return e;
            }
        }
    }

    NodePtr member(NodePtr e, const SourcePos& pos) {
        SourcePos npos = peek().pos;
        std::string name = identifier("a member name");
        Type* st = e->type;
        if (!st->complete) return bad(pos, "invalid use of incomplete type '" + type_name(st) + "'");
        for (const Member& m : st->members)
            if (m.name == name) return member_node(std::move(e), &m, pos);
        return bad(npos, "'" + type_name(st) + "' has no member named '" + name + "'");
    }

    NodePtr call(NodePtr callee, const SourcePos& pos) {
        NodePtr n = node(NodeKind::Call, pos);
        Type* ft = nullptr;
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
                assignment();
            }
            return error_node(pos);
        }
        std::string name = callee->kind == NodeKind::FuncRef ? "'" + callee->func->name + "'" : "function";
        std::size_t k = 0;
        bool too_many = false;
        while (!accept(")")) {
            if (k > 0) expect(",");
            NodePtr arg = assignment();
            if (k < ft->params.size()) {
                std::string what = "passing argument " + std::to_string(k + 1);
                if (callee->kind == NodeKind::FuncRef) what += " of " + name;
                arg = convert_for_assignment(std::move(arg), ft->params[k], what);
            } else if (ft->variadic) {
                arg = rvalue(std::move(arg));
                if (k >= ft->params.size() + max_variadic_words && !too_many) {
                    too_many = true;
                    error(arg->pos, "too many arguments to variadic function " + name);
                }
                if (arg->type->kind == TypeKind::Struct) error(arg->pos, "passing a struct by value is not supported");
                if (arg->type->kind == TypeKind::Void) error(arg->pos, "invalid use of void expression");
                if (is_byte(arg->type)) arg = cast(std::move(arg), int_);
            } else if (!too_many) {
                too_many = true;
                error(arg->pos, "too many arguments to function " + name);
            }
            n->list.push_back(std::move(arg));
            ++k;
        }
        if (k < ft->params.size()) error(callee->pos, "too few arguments to function " + name);
        n->type = ft->base;
        n->lhs = std::move(callee);
        if (fn_) {
            if (n->lhs->kind == NodeKind::FuncRef)
                fn_->callees.push_back(n->lhs->func->label);
            else
                fn_->calls_indirect = true;
        }
        return n;
    }

    NodePtr primary() {
        const CToken& t = peek();
        SourcePos pos = t.pos;
        check_unsupported(t);
        if (accept("(")) {
            if (is("{")) fail(pos, "statement expressions are not supported");
            NodePtr e = expression();
            expect(")");
            e->parenthesized = true;
            return e;
        }
        if (t.kind == CTokenKind::Number) {
            ++i_;
            return number(static_cast<std::int64_t>(t.value), pos, t.is_unsigned ? uint_ : int_);
        }
        if (t.kind == CTokenKind::Char) {
            ++i_;
            return number(static_cast<std::int64_t>(t.value), pos);
        }
        if (t.kind == CTokenKind::String) {
            std::string bytes;
            while (peek().kind == CTokenKind::String) bytes += next().text;
            NodePtr n = node(NodeKind::String, pos);
            n->text = bytes;
            n->type = array_of(char_, static_cast<std::int64_t>(bytes.size()) + 1);
            return n;
        }
        if (t.kind == CTokenKind::Identifier && !is_keyword(t.text)) {
            if (t.text == "__builtin_va_arg") return parse_va_arg(pos);
            if (t.text == "__builtin_va_start") return parse_va_start(pos);
            ++i_;
            Symbol* s = find(t.text);
            if (!s) {
                // Each undeclared name is reported once in a function.
                if (undeclared_.insert(t.text).second)
                    error(pos, is("(") ? "implicit declaration of function '" + t.text + "'"
                                       : "'" + t.text + "' undeclared");
                return error_node(pos);
            }
            if (s->is_enum) return number(s->enum_value, pos);
            if (s->typedef_type) return bad(pos, "unexpected type name '" + t.text + "'");
            if (s->var) {
                if (!s->var->used) s->var->first_use = pos;
                s->var->used = true;
                return var_node(s->var, pos);
            }
            NodePtr n = node(NodeKind::FuncRef, pos);
            n->func = s->func;
            n->type = s->func->type;
            n->text = s->func->name;
            s->func->used = true;
            if (s->func->first_use.line == 0) s->func->first_use = pos;
            return n;
        }
        if (t.kind == CTokenKind::End) fail(pos, "expected expression before end of input");
        fail(pos, "expected expression before '" + t.text + "'");
    }

    // __builtin_va_start(ap): ap points at the first unnamed argument
    // word; __builtin_va_arg(ap, T): the next one, as T. Argument words lie
    // below the function's entry, one word each, the first highest.
    NodePtr parse_va_start(const SourcePos& pos) {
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
        auto offset = static_cast<std::int64_t>(16 + 8 * fn_->type->params.size());
        return assign(std::move(ap), binary("-", std::move(base), number(offset, pos), pos), pos);
    }

    NodePtr parse_va_arg(const SourcePos& pos) {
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
        step->init->value = 1;
        step->rhs = number(8, pos);
        step->lhs = std::move(ap);
        NodePtr at = binary("+", std::move(step), number(16 - size_of(type), pos), pos);
        return deref(cast(std::move(at), pointer_to(type)), pos);
    }
};

}  // namespace

void parse_unit(const std::vector<CToken>& tokens, CProgram& program, int unit, std::size_t first_message) {
    Parser parser(tokens, program, unit);
    parser.unit();
    std::vector<std::string> files;
    for (const CToken& t : tokens)
        if (files.empty() || files.back() != t.pos.file)
            if (std::find(files.begin(), files.end(), t.pos.file) == files.end()) files.push_back(t.pos.file);
    program.diagnostics.sort_from(first_message, files);
}

std::string make_label(CProgram& program, const std::string& name) {
    std::string base = name;
    if (base.rfind("cc_", 0) == 0 || base.rfind("std_", 0) == 0 || find_predefined_value(base) ||
        find_predefined_function(base))
        base = "c_" + base;
    return unique_label(program, base);
}

std::string static_label(CProgram& program, int unit, const std::string& name) {
    return unique_label(program, static_label_prefix + std::to_string(unit) + "_" + name);
}

std::string c_name_of_label(const std::string& label) {
    std::size_t digits = static_label_prefix.size();
    if (label.compare(0, digits, static_label_prefix) != 0) return label;
    std::size_t underscore = label.find_first_not_of("0123456789", digits);
    if (underscore == digits || underscore == std::string::npos || label[underscore] != '_') return label;
    return label.substr(underscore + 1);
}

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
