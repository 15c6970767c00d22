// The typed tree the parser builds and the code generator walks: types,
// expressions, statements, functions and global objects.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/sqcc/debug_info.h"
#include "tools/sqcc/diagnostics.h"

// A variadic function has room for this many words of unnamed arguments.
inline constexpr int max_variadic_words = 16;

// Float and Double are IEEE binary32 and binary64, computed in software.
enum class TypeKind { Void, Bool, Char, Int, Float, Double, Pointer, Array, Function, Struct };

struct Type;
struct Member {
    std::string name;
    Type* type;
    std::int64_t offset;
    // A bit-field: bit_width bits of the word at offset, bit_offset bits up
    // from its least significant.
    int bit_offset = 0;
    int bit_width = 0;
};

struct Type {
    TypeKind kind = TypeKind::Int;
    bool is_unsigned = false;
    // Int: bytes in memory (8, or 2 and 4 for the exact-width types), and
    // whether it was declared long (ranks above the host's 32-bit int).
    int width = 8;
    bool is_long = false;
    int bit_width = 0;  // the type of a bit-field member: its bits
    // A variable-length array: the local that holds its element count, set
    // where it is declared (length is then -1).
    struct Variable* vla_count = nullptr;
    Type* base = nullptr;        // pointee, element, or function's return type
    std::int64_t length = -1;    // array elements; -1 when not yet known
    std::vector<Type*> params;   // function parameters
    bool variadic = false;
    bool unprototyped = false;   // declared with "()": any arguments, promoted
    std::vector<std::string> param_names;      // of the declarator that made a function type
    std::vector<SourcePos> param_positions;
    bool complete = true;        // a struct declared but not yet defined is not
    bool is_union = false;       // a struct kind whose members all start at 0
    std::string tag;             // struct tag, for messages
    std::vector<Member> members;
    std::int64_t struct_size = 0;
    int unit = 0;                // the translation unit that declared a struct
};

// Every type lives as long as the compilation: types are shared by pointer.
struct TypeArena {
    std::vector<std::unique_ptr<Type>> all;
    Type* make(Type t) {
        all.push_back(std::make_unique<Type>(std::move(t)));
        return all.back().get();
    }
};

std::int64_t size_of(const Type* t);
std::int64_t align_of(const Type* t);
bool is_integer(const Type* t);
bool is_floating(const Type* t);
bool is_arithmetic(const Type* t);
bool is_scalar(const Type* t);
bool is_pointer_like(const Type* t);  // pointer or array
bool is_byte(const Type* t);          // stored in one byte: char kinds and _Bool
bool same_type(const Type* a, const Type* b);
std::string type_name(const Type* t);

// Where an object lives, as the code generator decides and the parser
// records: a global, a function's local or parameter.
struct Variable {
    std::string name;       // as written
    std::string label;      // the assembler label of its storage
    Type* type = nullptr;
    bool is_global = false;  // globals and statics
    bool is_param = false;
    int param_index = -1;
    bool address_taken = false;
    bool is_const = false;
    bool defined = true;     // false for an extern declaration without definition
    SourcePos pos;
    // Initialiser of a global: the bytes and words of the object.
    struct InitItem {
        std::int64_t offset;
        int size;            // 1, 2, 4 or 8
        std::string value;   // an assembler expression
    };
    std::vector<InitItem> init;
    bool has_init = false;
    int frame_offset = -1;   // locals in a stack frame (see codegen)
    bool used = false;       // named in an expression (for the unused-variable warning)
    SourcePos first_use;
    int scope_last = 0;      // a local's: the line where its block ends (for debuggers)
};

struct Function;

enum class NodeKind {
    // expressions
    Number, String, Var, FuncRef, Unary, Binary, Assign, CompoundAssign, PreInc, PostInc, Cond, Comma,
    Call, Member, Deref, AddressOf, Cast, Not, LogAnd, LogOr, Neg, BitNot, MemZero,
    StmtExpr,  // then: the statements; lhs: the last one's value (or none)
    VlaAlloc,  // a statement: var's storage, lhs bytes, taken from the stack
    // statements
    ExprStmt, Block, If, While, DoWhile, For, Switch, Case, Break, Continue, Return, Empty, Goto, Label
};

struct Node {
    NodeKind kind;
    SourcePos pos;
    Type* type = nullptr;             // an expression's type (after decay)
    std::string op;                   // operator for Unary/Binary/CompoundAssign; +/- for inc/dec
    std::int64_t value = 0;           // Number; Case's value; PostInc/PreInc's step
    std::string text;                 // String's bytes; FuncRef's name; Goto's and Label's label
    Variable* var = nullptr;          // Var
    Function* func = nullptr;         // FuncRef (when known)
    const Member* member = nullptr;   // Member
    std::unique_ptr<Node> lhs, rhs, cond, then, els, init, inc;
    std::vector<std::unique_ptr<Node>> list;  // Block statements, Call arguments
    std::vector<Node*> cases;         // Switch: its Case nodes; Case with is_default
    bool is_default = false;
    bool parenthesized = false;       // an expression written in parentheses
    int label_id = 0;                 // Case: assigned by the code generator
};

using NodePtr = std::unique_ptr<Node>;

struct Function {
    std::string name;
    std::string label;
    Type* type = nullptr;
    std::vector<Variable*> params;
    std::vector<Variable*> locals;        // every local, including params
    std::vector<Variable*> statics;       // block-scope statics (globals really)
    NodePtr body;                         // null for a declaration
    SourcePos pos;
    SourcePos first_use;                  // of a function called but never defined
    bool used = false;
    bool address_taken = false;
    bool no_return = false;               // _Noreturn, or a library function that never returns
    std::vector<std::string> callees;     // direct calls by label
    bool calls_indirect = false;
    bool calls_setjmp = false;            // its words then live in memory (see codegen)
    bool has_vla = false;                 // declares a variable-length array
    // Set by the code generator, for debuggers' backtraces: the bytes of
    // its stack frame, and the calls that saved block words on the stack
    // first, by the labels they return to.
    struct SavingCall {
        std::string back;
        std::int64_t words = -1;         // words pushed, negated; -1: the whole block, as it is
        std::int64_t return_index = -1;  // the return word's place among them; -1: not pushed
        std::vector<std::string> pushed;  // the words pushed, in order (when words >= 0)
    };
    std::int64_t frame_bytes = 0;
    std::vector<SavingCall> saving_calls;
    // And for source-level debugging: where each statement's code starts
    // (a label and its place), and the line of the closing brace.
    struct LineMark {
        std::string label;
        std::string file;
        int line;
    };
    std::vector<LineMark> line_marks;
    int last_line = 0;
    // Where each local lives: an assembler expression (a word's or the
    // storage's address, or the frame offset as a number).
    struct VariablePlace {
        const Variable* var;
        DebugPlace place;
        std::string where;
    };
    std::vector<VariablePlace> variable_places;
};

struct CProgram {
    std::vector<std::unique_ptr<Function>> functions;
    std::vector<std::unique_ptr<Variable>> variables;  // every variable, owned here
    std::vector<Variable*> globals;                    // in definition order
    std::vector<std::pair<std::string, std::string>> strings;  // label, bytes
    TypeArena types;
    CDiagnostics diagnostics;
    // Names with external linkage, shared by every translation unit.
    std::map<std::string, Function*> external_functions;
    std::map<std::string, Variable*> external_variables;
    std::set<std::string> labels;               // assembler labels given out
    // Units from this number on are the C library's: a function the program
    // defines itself replaces the library's definition, as a linker takes
    // from a library only what the program leaves undefined.
    int first_library_unit = std::numeric_limits<int>::max();
};
