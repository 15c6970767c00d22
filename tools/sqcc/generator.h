// The code generator's own declarations, shared by its files: values,
// locations, instruction records and the generator itself. See
// codegen.h for how C maps onto SUBLEQ.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/sqcc/ast.h"
#include "tools/sqcc/codegen.h"
#include "tools/sqcc/constant.h"

namespace sqcc_codegen {

// The runtime's zero word.
inline const char* const Z = "std_z";

inline std::string number_text(std::int64_t v) { return std::to_string(v); }
// "=e": the address of a pooled word holding e. (Built by appending: this
// compiler's -Wrestrict misfires on "=" + string.)
inline std::string pooled(const std::string& e) {
    std::string s = "=";
    s += e;
    return s;
}
inline std::string constant(std::int64_t v) { return pooled(number_text(v)); }
inline std::string negated(std::int64_t v) {
    return constant(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)));
}
inline std::string plus(const std::string& expr, std::int64_t k) {
    if (k == 0) return expr;
    return k > 0 ? expr + " + " + std::to_string(k) : expr + " - " + std::to_string(-k);
}

// A value: the operand of a word that holds it. A constant also carries its
// assembler expression (a number, or an address like "table + 16").
struct Val {
    std::string word;
    bool shared = false;  // a global's, a static's or a fixed address's word: see testable()
    bool is_const = false;
    std::string expr;
    bool is_number = false;
    std::int64_t number = 0;
};

inline Val number_val(std::int64_t v) {
    Val r;
    r.word = constant(v);
    r.is_const = r.is_number = true;
    r.expr = number_text(v);
    r.number = v;
    return r;
}
inline Val address_val(const std::string& expr) {
    Val r;
    r.word = pooled(expr);
    r.is_const = true;
    r.expr = expr;
    return r;
}
inline Val word_val(const std::string& w) {
    Val r;
    r.word = w;
    return r;
}

// Where an lvalue is: a word of its own (a scalar local), memory at an
// address known at load time, or memory at the address held in a word plus
// a constant offset.
struct Loc {
    enum Kind { Word, Static, Dynamic } kind;
    std::string where;
    std::int64_t offset = 0;  // Dynamic
    // A bit-field: its bits in the word there.
    int bit_offset = 0;
    int bit_width = 0;
};

// One line of a function's code: an instruction (c empty: on to the next),
// a label, a comment, or the place of a save or restore around a call
// (its site's name in a), expanded once liveness is known.
struct Insn {
    enum Kind { Subleq, Label, Comment, Save, Restore } kind;
    std::string a, b, c;
};

struct FunctionInfo {
    Function* f = nullptr;
    bool recursive = false;
    std::set<std::string> reach;  // labels of functions reachable by calls
};

// Whether e's code calls a C function (which returns in cc_rv and writes
// the callee's words): a call, or what the C library does for it (struct
// copies, floating point, bit-fields).
inline bool contains_call(const Node* n) {
    if (!n) return false;
    if (n->kind == NodeKind::Call || n->kind == NodeKind::MemZero || n->kind == NodeKind::StmtExpr) return true;
    if (n->kind == NodeKind::Assign && n->type->kind == TypeKind::Struct) return true;
    if (n->type && (is_floating(n->type) || n->type->bit_width)) return true;
    if (n->lhs && n->lhs->type && is_floating(n->lhs->type)) return true;  // a conversion or comparison
    if (n->kind == NodeKind::Member && n->member->bit_width) return true;
    if (contains_call(n->lhs.get()) || contains_call(n->rhs.get()) || contains_call(n->cond.get()) ||
        contains_call(n->then.get()) || contains_call(n->els.get()) || contains_call(n->init.get()) ||
        contains_call(n->inc.get()))
        return true;
    for (const auto& c : n->list)
        if (contains_call(c.get())) return true;
    return false;
}

// The bytes a scalar takes in memory: narrower than a word for the char
// types, _Bool and float.
inline int width_of(const Type* t) {
    if (t->kind == TypeKind::Char || t->kind == TypeKind::Bool) return 1;
    if (t->kind == TypeKind::Float) return 4;
    if (t->kind == TypeKind::Int) return t->width;
    return 8;
}

// A narrow integer type whose values can be negative.
inline bool is_signed_narrow(const Type* t) {
    return width_of(t) < 8 && !t->is_unsigned && (t->kind == TypeKind::Char || t->kind == TypeKind::Int);
}

inline int power_of_two(std::int64_t k) {
    for (int n = 0; n < 63; ++n)
        if (k == (std::int64_t{1} << n)) return n;
    return -1;
}

using Chain = std::vector<std::pair<int, int>>;

class Generator {
public:
    Generator(CProgram& program, const CodegenOptions& options) : prog_(program), options_(options) {}
    std::string run();
private:
    CProgram& prog_;
    const CodegenOptions& options_;
    std::string out_;
    std::map<std::string, FunctionInfo> info_;
    std::set<std::string> emitted_, generated_;
    std::vector<std::string> pending_;  // emitted, not yet generated
    std::set<std::string> address_taken_;
    std::map<std::string, Function*> by_label_;
    // The function being generated.
    Function* fn_ = nullptr;
    FunctionInfo* fi_ = nullptr;
    std::vector<Insn> code_;
    std::vector<std::string> block_words_;  // labels of locals and temps, in the block
    int temps_ = 0, max_temps_ = 0, temp_base_ = 0;
    std::map<const Variable*, std::string> word_of_;     // scalar locals in words
    std::map<const Variable*, std::string> static_of_;   // memory locals with fixed storage
    std::map<const Variable*, std::int64_t> frame_of_;   // memory locals in the stack frame
    std::map<const Node*, Loc> result_slot_;             // where each call returning a struct keeps it
    std::map<const Variable*, std::string> vla_of_;      // variable-length arrays: the word with their address
    std::vector<std::string> vla_words_;                 // stack pointers of blocks that declare them
    std::vector<std::string> vla_blocks_;                // of the blocks being generated
    std::vector<std::size_t> break_vla_, continue_vla_;  // vla_blocks_ depth at each break and continue target
    std::map<std::string, std::string> save_backs_;      // save site -> the label its call returns to
    std::int64_t frame_size_ = 0;
    std::vector<std::pair<std::string, std::int64_t>> static_storage_;  // label, bytes
    int labels_ = 0;
    std::vector<std::string> break_, continue_;
    std::map<std::string, std::string> goto_labels_;  // C label -> this function's label
    std::map<std::string, std::vector<std::string>> source_lines_;
    std::string last_line_;
    bool marks_lines_ = false;  // the function is the program's own (not the library's)
    // The function's scratch words, zero between uses. Each function has its
    // own, so that cores running different functions do not disturb each
    // other; BW has a zero byte before it (S's last) for byte truncation.
    std::string S, U, V, BW;

    // ------------------------------------------------------------ analysis (codegen.cpp)
    void analyse();
    // label, and what it calls, into the image.
    void need(const std::string& label);
    std::vector<std::string> successors(const Function& f);
    bool must_save(const std::string& callee);

    // ------------------------------------------------------------ emitting (codegen_idioms.cpp)
    void sub(const std::string& a, const std::string& b, const std::string& c = "");
    void jump(const std::string& target);
    void label(const std::string& name);
    std::string new_label();
    std::string temp();
    void clear(const std::string& w);
    void copy(const Val& src, const std::string& dst);
    void add_to(const Val& src, const std::string& dst);
    void double_word(const std::string& w);
    std::string into_temp(const Val& v);

    // ------------------------------------------------------------ branches (codegen_idioms.cpp)
    Val testable(const Val& v);
    void branch_sign(const std::string& x, const std::string& neg, const std::string& zero,
                     const std::string& pos);
    void branch_negative(const std::string& x, const std::string& neg, const std::string& other);
    void branch_nonzero(const std::string& x, const std::string& yes, const std::string& no);
    void branch_less_equal(const Val& x, const Val& y, const std::string& yes, const std::string& no);
    void difference_at_most(const std::string& x, const std::string& y, const std::string& yes,
                            const std::string& no);
    void less_equal_constant(const std::string& x, std::int64_t k, const std::string& yes, const std::string& no);
    Val flip_sign(const Val& v);
    void compare(const std::string& op, bool is_unsigned, Val a, Val b, const std::string& yes, const std::string& no);
    void branch_at_most_unsigned(const Val& x, const Val& y, const std::string& yes, const std::string& no);
    bool is_comparison(const std::string& op);
    void condition(const Node* e, const std::string& yes, const std::string& no);

    // ------------------------------------------------------------ memory (codegen_idioms.cpp)
    Loc loc_of_variable(const Variable* v);
    Loc location(const Node* e);
    Val address(const Loc& loc, const SourcePos& pos);
    void patch(const std::vector<std::string>& operands, const Loc& loc, const std::vector<std::int64_t>& adjust);
    void high_bytes(const std::string& a);

    // ------------------------------------------------------------ constant factors (codegen_idioms.cpp)
    // The shortest run of subtractions between two words (x, y), each
    // "y -= x" given as {from, to} (0 for x, 1 for y), that takes (1, 0) to
    // goal: found breadth first, over states whose parts stay within
    // 2k + 2 of zero.
    std::map<std::pair<std::int64_t, std::int64_t>, Chain> chains_;
    const Chain& chain(std::int64_t goal_x, std::int64_t goal_y);
    void run_chain(const Chain& c, const std::string& x, const std::string& y);
    void multiply_in_place(const std::string& w, std::int64_t k);
    static bool chain_factor(std::int64_t k);
    Val load(const Loc& loc, const Type* type, bool raw = false);
    void sign_extend(const std::string& d, int w = 1);
    void subtract_shifted(const std::string& d, int w);
    Val one_or_zero(const std::string& yes, const std::string& no);
    Val convert_floating(const Val& v, const Type* from, const Type* to);
    void compare_floating(const std::string& op, const Type* type, const Val& a, const Val& b, const std::string& yes,
                          const std::string& no);
    Val negate_floating(const Val& v, const Type* type);
    Val byte_of(const Val& v, const Type* type);
    void store(const Loc& loc, const Type* type, const Val& v, const SourcePos& pos, bool raw = false);

    // ------------------------------------------------------------ conversions (codegen_idioms.cpp)
    Val convert(const Val& v, const Type* from, const Type* to);

    // ------------------------------------------------------------ arithmetic (codegen_idioms.cpp)
    Val routine(const std::string& name, const Val& a, const Val& b);
    Val call_routine(const std::string& name, bool result = true);
    Val scale(const Val& v, std::int64_t k);
    Val arithmetic(const std::string& op, const Type* type, const Val& a, const Val& b, std::int64_t pointer_scale,
                   bool pointer_difference);
    Val word_arithmetic(const std::string& op, const Type* type, const Val& a, const Val& b, std::int64_t pointer_scale,
                   bool pointer_difference);
    Val fit(const Val& v, const Type* type);

    // ------------------------------------------------------------ expressions (codegen_tree.cpp)
    Val value(const Node* e);
    void value_into(const Node* e, const std::string& dst, const Variable* var);
    static bool mentions(const Node* n, const Variable* var);
    Val value_of_function(const Node* e);
    Val truth_value(const Node* e);
    Val assign(const Node* e);
    bool is_temp(const std::string& w);
    Val compound_assign(const Node* e);
    void effect(const Node* e);
    static bool is_word(const Type* t);
    static bool adds_in_place(const Node* e);
    void step_in_place(const Loc& loc, const std::string& op, std::int64_t k);
    void add_in_place(const Loc& loc, const std::string& op, const Val& v);
    Val add_in_place(const Node* e, bool wanted = true);
    Val increment(const Node* e);
    const Type* prog_int();

    // ------------------------------------------------------------ calls (codegen_tree.cpp)
    Val call(const Node* e, const std::string& into = "");
    Val call_value(const Node* e, const std::string& into);
    void find_struct_calls(const Node* n, std::vector<const Node*>& out);
    static std::size_t parameter_room(const Function* f);
    Val call_routine_c(const std::string& name, const std::vector<Val>& args);
    std::string parameter_word(const std::string& function_label, std::size_t k);
    Val call_library(const std::string& name, const std::vector<Val>& args, const SourcePos& pos, bool result = false);
    Val finish_call(Function* target, const std::vector<Val>& args, const Val& pointer, const Type* result,
                    const std::string& into = "");

    // ------------------------------------------------------------ statements (codegen_tree.cpp)
    void annotate(const SourcePos& pos);
    // A label where the code of a line starts, for debuggers.
    void mark_line(const SourcePos& pos);
    void statement(const Node* s);
    std::string goto_label(const std::string& name);
    void leave_vla_blocks(std::size_t depth);
    static const Type* prog_unsigned();
    void loop_body(const Node* body, const std::string& done, const std::string& next);

    // ------------------------------------------------------------ functions (codegen.cpp)
    void function(Function& f);

    // ------------------------------------------------------------ saving words and the text (codegen_saves.cpp)
    std::vector<Insn> expand_saves(std::vector<Insn> code, const std::vector<std::string>& words);
    static std::vector<std::string> names_of(const std::vector<std::size_t>& indices,
                                             const std::vector<std::string>& words);
    void rebase(const std::vector<std::string>& operands);
    void push_words(const std::string& site, const std::vector<std::string>& words);
    void pop_words(const std::string& site, const std::vector<std::string>& words);
    static std::string text_of(const std::vector<Insn>& code);

    // ------------------------------------------------------------ data (codegen.cpp)
    std::string intern(const std::string& bytes);
    static std::string bytes_directive(const std::string& bytes);
    void data();
};

}  // namespace sqcc_codegen
