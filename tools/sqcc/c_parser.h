// The parser's class, shared by its files: parser.cpp (the entry points,
// tokens, and recovery after a mistake), parse_declarations.cpp (types and
// declarations), parse_initializers.cpp, parse_statements.cpp (with the
// checks of where control flows), parse_expressions.cpp, and
// type_checks.cpp (conversions and the operand checks of the operators).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/sqcc/ast.h"
#include "tools/sqcc/constant.h"
#include "tools/sqcc/lexer.h"
#include "tools/sqcc/parser.h"

namespace sqcc_parser {

// label, or label_2, label_3...: the first not given out yet.
std::string unique_label(CProgram& program, const std::string& base);

struct Symbol {
    Variable* var = nullptr;
    Function* func = nullptr;
    Type* func_type = nullptr;  // the function's type as this unit declares it
    Type* var_type = nullptr;   // an external object's type as this unit declares it
    Type* typedef_type = nullptr;
    bool is_enum = false;
    std::int64_t enum_value = 0;
};

struct Scope {
    std::map<std::string, Symbol> names;
    std::map<std::string, Type*> tags;
};

// An initialiser as written, before it meets its object's type.
struct Initializer {
    struct Designator {
        bool is_index = false;
        std::int64_t index = 0;
        std::string member;
        SourcePos pos;
    };
    struct Entry {
        std::vector<Designator> designators;
        std::unique_ptr<Initializer> value;
    };
    SourcePos pos;
    bool is_list = false;
    NodePtr expr;  // when not a list
    std::vector<Entry> entries;
};

// One value of an initialiser at its place in the object: a byte offset,
// and the steps (members, indices) that name it.
struct InitLeaf {
    struct Step {
        const Member* member;  // else an index
        std::int64_t index;
    };
    Type* type;
    std::int64_t offset;
    std::vector<Step> path;
    NodePtr expr;
    SourcePos pos;
};

struct Storage {
    bool is_typedef = false, is_static = false, is_extern = false, is_const = false, is_noreturn = false;
};

// Unwinds the whole parse of a unit: at the end of its tokens after a
// mistake there, or when the diagnostics are full.
struct StopParse {};

class Parser {
public:
    Parser(const std::vector<CToken>& tokens, CProgram& program, int unit);

    // Each declaration that goes wrong is reported and skipped, and the
    // parse goes on with the next one.
    void unit();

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
    std::string array_name_;  // the declarator's name, for the messages about its array bounds
    int parameters_ = 0;  // inside a function's parameter list
    // A declaration in a block may make a variable-length array; the counts
    // its declarator needs, with their lengths.
    bool vla_allowed_ = false;
    std::vector<std::pair<Variable*, NodePtr>> vla_counts_;
    // int and long are both words; long ranks above int as on the host,
    // where int has 32 bits. The 16- and 32-bit types are real.
    Type *int_, *uint_, *long_, *ulong_, *char_, *uchar_, *bool_, *void_, *float_, *double_;
    Type *i16_, *u16_, *i32_, *u32_;
    // The type of an expression that had a mistake: it takes part in no
    // further checks, so that one mistake gives one message.
    Type* error_;
    std::set<std::string> undeclared_;  // names reported undeclared in this function
    std::set<std::string> labels_;                       // of this function
    std::vector<std::pair<std::string, SourcePos>> gotos_;  // their targets, checked at its end

    // ------------------------------------------------------------ tokens

    struct Nesting {
        Parser& p;
        explicit Nesting(Parser& parser) : p(parser) {
            if (++p.depth_ > max_nesting) p.fail_here("nesting too deep");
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
    bool inside_parentheses() const;
    // The index of the ')' that closes the parentheses the parse stands in,
    // or npos where inside_parentheses() is false.
    std::size_t closing_parenthesis() const;
    // Past the rest of a mistaken statement: to and over the next ';' or
    // braced block, or to the '}' that closes the enclosing block.
    void skip_statement();
    // Past a braced block and its nested blocks, from its '{'.
    void skip_braces();
    // Past the rest of a mistaken declaration at file scope: a function's
    // body ends it, or a ';' outside braces.
    void skip_declaration();
    void expect(const char* text);
    std::string identifier(const char* what);
    void warn(const SourcePos& pos, const std::string& message) { prog_.diagnostics.warning(pos, message); }

    static bool is_keyword(const std::string& s);

    // ------------------------------------------------------------ types

    Type* make(Type t) { return prog_.types.make(std::move(t)); }
    Type* basic(TypeKind kind, bool is_unsigned = false);
    Type* pointer_to(Type* base);
    Type* array_of(Type* base, std::int64_t length);

    Symbol* find(const std::string& name);
    Type* find_typedef(const CToken& t) {
        if (t.kind != CTokenKind::Identifier) return nullptr;
        Symbol* s = find(t.text);
        return s ? s->typedef_type : nullptr;
    }

    bool starts_type(std::size_t ahead = 0);

    // A keyword outside what sqcc takes (_Complex, _Atomic, asm) ends the
    // statement or declaration.
    void check_unsupported(const CToken& t);

    Type* declspec(Storage* storage);

    Type* struct_specifier(const SourcePos& pos, bool is_union);

    Type* enum_specifier();
    // The type a bit-field's member has: an integer of width bits.
    Type* bit_field_type(Type* declared, int width);
    // The bytes of a variable-length array, as an expression.
    NodePtr vla_size(Type* type, const SourcePos& pos);

    // A declarator around base; the name (if any) goes to *name. An
    // abstract declarator (casts, sizeof, prototypes) has none.
    Type* declarator(Type* base, std::string* name, SourcePos* name_pos);

    Type* type_suffix(Type* base);

    Type* function_suffix(Type* ret, const SourcePos& pos);

    Type* type_name_() {
        Type* base = declspec(nullptr);
        SourcePos pos;
        return declarator(base, nullptr, &pos);
    }

    // ------------------------------------------------------ declarations

    void declare(const std::string& name, const SourcePos& pos, Symbol s);

    Variable* new_variable(const std::string& name, Type* type, const SourcePos& pos);

    Function* function_named(const std::string& name, Type* type, const SourcePos& pos, bool is_static);

    void external_declaration();
    // _Static_assert(expression, "message");
    void static_assertion();
    // The declarations of an old-style definition's parameters, before its body.
    void old_style_parameters(Type* f);
    // One declarator of a declaration, which must name something: its type,
    // name and place. A typedef's name is declared here.
    Type* named_declarator(Type* base, const Storage& storage, std::string& name, SourcePos& pos);

    void global_variable(const std::string& name, Type* type, const SourcePos& pos, const Storage& storage);

    void function_body(Function* f);

    // Whether control can reach the end of statement s.
    static bool completes(const Node* s);

    // A call of a function that never returns (exit, abort, a _Noreturn one).
    static bool never_returns(const Node* e) {
        if (e->kind == NodeKind::Cast) return never_returns(e->lhs.get());
        return e->kind == NodeKind::Call && e->lhs->kind == NodeKind::FuncRef && e->lhs->func->no_return;
    }

    // Whether s has a break (or continue) that leaves the loop or switch
    // around s: nested loops (and, for break, switches) keep their own.
    static bool jumps_out(const Node* s, const char* kind);

    // --------------------------------------------------------- initialisers

    // An initialiser as written: an expression or a braced list.
    std::unique_ptr<Initializer> parse_initializer();
    // The values an object's initialiser gives, at their places (an array of
    // unknown length gets its length here).
    std::vector<InitLeaf> initializer_leaves(Variable* v);
    // Fills an aggregate from a braced list, with designators and with
    // braces left out, as C has it; length (for an array of unknown length)
    // grows to the elements given.
    void fill(Type* type, std::int64_t offset, const std::vector<InitLeaf::Step>& path, Initializer& list,
              std::vector<InitLeaf>& leaves, std::int64_t* length);
    void leaf(Type* type, std::int64_t offset, const std::vector<InitLeaf::Step>& path, Initializer& value,
              std::vector<InitLeaf>& leaves);

    // A global's initial bytes: constant expressions and addresses only.
    void global_initializer(Variable* v);
    void constant_leaf(Variable* v, InitLeaf& l);

    // The assembler expression for an address known at load time.
    bool address_constant(Node* e, std::string& out);
    bool address_of_constant(Node* e, std::string& label, std::int64_t& offset);
    bool lvalue_constant(Node* e, std::string& label, std::int64_t& offset);

    std::string intern_string(const std::string& bytes) {
        std::string label = "cc_str" + std::to_string(prog_.strings.size());
        prog_.strings.push_back({label, bytes});
        return label;
    }

    static std::int64_t truncate_to(const Type* type, std::int64_t v);

    // A local's initialiser as assignments (after zeroing an aggregate).
    void local_initializer(Variable* v, const SourcePos& pos, std::vector<NodePtr>& out);

    NodePtr var_node(Variable* v, const SourcePos& pos);
    NodePtr index_node(NodePtr base, std::int64_t k, const SourcePos& pos) {
        return deref(binary("+", rvalue(std::move(base)), number(k, pos), pos), pos);
    }
    NodePtr member_node(NodePtr base, const Member* m, const SourcePos& pos);

    // Declarations inside a function; their initialisers become statements.
    void local_declaration(std::vector<NodePtr>& out);

    // --------------------------------------------------------- statements

    NodePtr node(NodeKind kind, const SourcePos& pos);

    NodePtr expression_statement(NodePtr e) {
        NodePtr s = node(NodeKind::ExprStmt, e->pos);
        s->lhs = std::move(e);
        return s;
    }

    NodePtr compound_statement();
    // Leaves the innermost scope; its locals' scope ends at the last token read.
    void close_scope();

    void block_item(std::vector<NodePtr>& out);

    NodePtr condition_expression();
    // A control statement's "( ... )": parse reads what stands between the
    // parentheses. A mistake there is reported and the rest of the header
    // skipped, so that the statement's body is still checked; false then.
    bool header(const std::function<void()>& parse);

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

    NodePtr statement();

    // -------------------------------------------------------- expressions

    std::int64_t constant_expression();

    NodePtr number(std::int64_t v, const SourcePos& pos, Type* type = nullptr);

    Type* rvalue_type(Node* e) {
        if (e->type->kind == TypeKind::Array) return pointer_to(e->type->base);
        if (e->type->kind == TypeKind::Function) return pointer_to(e->type);
        return e->type;
    }

    // Arrays and functions used as values become pointers.
    NodePtr rvalue(NodePtr e);

    NodePtr cast(NodePtr e, Type* to);

    // Integer promotion and the usual arithmetic conversions: double over
    // float over the integers; every integer type is one word, so their
    // result is long or unsigned long.
    Type* arithmetic_type(const Type* a, const Type* b) {
        if (a->kind == TypeKind::Double || b->kind == TypeKind::Double) return double_;
        if (a->kind == TypeKind::Float || b->kind == TypeKind::Float) return float_;
        // The host's rules over its int (32 bits) and long (64): either
        // unsigned long wins, then long (which holds every unsigned int),
        // then unsigned int, else int. A real 32-bit unsigned operand keeps
        // an unsigned int result at 32 bits, as the host computes it.
        Type *pa = promoted(a), *pb = promoted(b);
        bool la = pa->is_long, lb = pb->is_long;
        if ((la && pa->is_unsigned) || (lb && pb->is_unsigned)) return ulong_;
        if (la || lb) return long_;
        if (pa == u32_ || pb == u32_) return u32_;
        if (pa->is_unsigned || pb->is_unsigned) return uint_;
        return int_;
    }
    // Integer promotion: what is narrower than the host's int becomes int;
    // a 32-bit unsigned stays itself.
    Type* promoted(const Type* a) {
        if (a->kind == TypeKind::Float) return float_;
        if (a->kind == TypeKind::Double) return double_;
        if (a->kind != TypeKind::Int) return int_;
        if (a->width == 4 && a->is_unsigned) return u32_;
        if (a->width < 8) return int_;
        if (a->is_long) return a->is_unsigned ? ulong_ : long_;
        return a->is_unsigned ? uint_ : int_;
    }
    // A constant of a floating type, from its value.
    NodePtr floating_number(double v, const SourcePos& pos, Type* type) {
        return number(static_cast<std::int64_t>(floating_bits(type, v)), pos, type);
    }

    bool is_null_constant(Node* e) {
        std::int64_t v;
        return is_integer(e->type) && const_eval(e, v) && v == 0;
    }

    // e as a value of type to, as assignment converts it; what is
    // "assignment", "initialization", "return" or "passing argument N of 'f'".
    NodePtr convert_for_assignment(NodePtr e, Type* to, const std::string& what);

    NodePtr expression();

    // Whether e can be assigned to; when not, an error (none for a
    // mistaken expression).
    bool check_lvalue(Node* e, const SourcePos& pos, const std::string& what);

    // lhs = rhs, or (what "initialization") a local's initial value.
    NodePtr assign(NodePtr lhs, NodePtr rhs, const SourcePos& pos, const char* what = "assignment");

    NodePtr assignment();

    NodePtr conditional();

    NodePtr logical(NodeKind kind, NodePtr a, NodePtr b, const SourcePos& pos);

    NodePtr logical_or();
    NodePtr logical_and();
    NodePtr bit_or();
    NodePtr bit_xor();
    NodePtr bit_and();
    NodePtr equality();
    NodePtr relational();
    NodePtr shift();
    NodePtr additive();
    NodePtr multiplicative();

    // A binary operator's node with its operands converted. For a
    // comparison, value 1 marks an unsigned comparison; for pointer
    // arithmetic, value is the element size to scale by.
    NodePtr binary(const std::string& op, NodePtr a, NodePtr b, const SourcePos& pos);

    // A signed operand compared with an unsigned one is converted to
    // unsigned: -1 < 1u is false. A constant that is not negative is safe.
    void check_signedness(Node* a, Node* b, const SourcePos& pos);

    NodePtr cast_expression();

    NodePtr deref(NodePtr e, const SourcePos& pos);

    NodePtr increment(NodeKind kind, NodePtr e, const std::string& op, const SourcePos& pos);

    NodePtr unary();

    void mark_address_taken(Node* e) {
        while (e->kind == NodeKind::Member) e = e->lhs.get();
        if (e->kind == NodeKind::Var) e->var->address_taken = true;
    }

    NodePtr postfix();
    // The postfix operators after an operand already read.
    NodePtr postfix_of(NodePtr e);
    // (type){ ... }: an unnamed object with its initialiser.
    NodePtr compound_literal(Type* type, const SourcePos& pos);
    static bool is_compound_literal(const Node* e);
    // A block-scope compound literal's address, as a pointer of type.
    NodePtr literal_address(NodePtr e, Type* type);

    NodePtr member(NodePtr e, const SourcePos& pos);

    NodePtr call(NodePtr callee, const SourcePos& pos);

    NodePtr primary();
    // Adjacent string literals, joined.
    NodePtr string_literal(const SourcePos& pos);
    // The element type of a literal of units of width bytes.
    Type* unit_type(int width);
    // ({ statements; value; }) after its '('.
    NodePtr statement_expression(const SourcePos& pos);
    // _Generic(e, type: value, ..., default: value) after its keyword.
    NodePtr generic_selection(const SourcePos& pos);

    // __builtin_va_start(ap): ap points at the first unnamed argument
    // word; __builtin_va_arg(ap, T): the next one, as T. Argument words lie
    // below the function's entry, one word each, the first highest.
    NodePtr parse_va_start(const SourcePos& pos);

    NodePtr parse_va_arg(const SourcePos& pos);
};

}  // namespace sqcc_parser
