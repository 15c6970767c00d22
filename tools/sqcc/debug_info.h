// What a debugger needs to show a C program at the source level: where
// each line's code starts, the C types, and each function's parameters and
// locals and where they live. sqcc writes it into the symbol file after the
// symbols and the frame lines, one record per line, each starting with its
// kind's word; readers skip lines they do not know:
//   directory PATH                                     (where relative file paths start)
//   file N PATH
//   type N KIND SIZE UNSIGNED BASE COUNT VARIADIC NAME...
//   member N TYPE OFFSET BIT_OFFSET BIT_WIDTH NAME     (of struct/union type N)
//   param N TYPE                                       (of function type N)
//   line ADDRESS FILE LINE
//   function ENTRY END BODY FP_WORD FILE LINE LAST_LINE TYPE NAME
//   variable ENTRY|- ROLE PLACE ADDRESS TYPE FIRST_LINE LAST_LINE NAME
//   saved ENTRY BACK WORD...
// Addresses are hex, other numbers decimal; a missing type or base is -1.
// Only the program's own files get lines and variables (not the C
// library's), so stepping passes over library calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DebugType {
    enum Kind { Void, Bool, Char, Int, Float, Double, Pointer, Array, Struct, Union, Function };
    struct Member {
        std::string name;  // empty for an anonymous struct or union member
        int type = -1;
        std::int64_t offset = 0;
        int bit_offset = 0;  // a bit-field: bit_width bits, bit_offset up from the word's least significant
        int bit_width = 0;
    };
    Kind kind = Int;
    std::string name;         // a scalar's C name ("unsigned int"); a struct's or union's tag ("" if none)
    std::int64_t size = 0;    // bytes in memory
    bool is_unsigned = false;
    int base = -1;            // pointer's target, array's element, function's return type
    std::int64_t count = -1;  // array elements; -1 when unknown
    bool variadic = false;
    std::vector<Member> members;
    std::vector<int> params;  // a function's parameter types
};

// Where a variable's value is while its function is the innermost one.
enum class DebugPlace {
    word,      // a word of its own at `address`, holding the value (a narrow value kept in its range)
    memory,    // its bytes at `address`, as the type lays them out
    frame,     // its bytes at the frame pointer's value plus `address`
    indirect,  // its bytes at the address held in the word at `address` (a variable-length array)
};

struct DebugVariable {
    enum Role { global, param, local };
    Role role = local;
    DebugPlace place = DebugPlace::memory;
    std::uint64_t address = 0;
    int type = -1;
    int first_line = 0, last_line = 0;  // a local's scope: from its declaration to its block's end
    std::string name;
};

struct DebugFunction {
    std::string name;
    std::uint64_t entry = 0;    // its label; its block of words lies below
    std::uint64_t end = 0;      // just after its last instruction
    std::uint64_t body = 0;     // its first statement, after the prologue
    std::uint64_t fp_word = 0;  // the word holding its frame's address; 0 without a frame
    int file = -1;
    int line = 0, last_line = 0;
    int type = -1;  // its function type
    std::vector<DebugVariable> variables;  // parameters in order, then locals
    // A call that pushed block words before it (a recursive call): the
    // address it returns to and the words pushed, negated, in order from the
    // stack pointer up. An outer activation's words are there.
    struct Saved {
        std::uint64_t back = 0;
        std::vector<std::uint64_t> words;
    };
    std::vector<Saved> saved;
};

struct DebugLine {
    std::uint64_t address = 0;
    int file = 0;
    int line = 0;
};

struct DebugInfo {
    std::string directory;  // the compiler's working directory
    std::vector<std::string> files;
    std::vector<DebugType> types;
    std::vector<DebugLine> lines;          // by address
    std::vector<DebugFunction> functions;  // by entry
    std::vector<DebugVariable> globals;

    bool empty() const { return functions.empty() && globals.empty(); }
    // The function whose code holds pc, or nullptr.
    const DebugFunction* function_at(std::uint64_t pc) const;
    const DebugFunction* function_named(std::string_view name) const;
    // The line whose code holds pc: the last line record at or below it in
    // the same function; nullptr outside the program's own code.
    const DebugLine* line_at(std::uint64_t pc) const;
    // Whether a line's code starts at pc.
    bool starts_line(std::uint64_t pc) const;
    // The file's number for a name as a user writes it (the path, or its
    // last part), or -1.
    int file_named(std::string_view name) const;
};

std::string format_debug_info(const DebugInfo& info);
// The debug records of a symbol file; other lines are skipped, and so is a
// record that does not parse.
DebugInfo parse_debug_info(std::string_view text);
