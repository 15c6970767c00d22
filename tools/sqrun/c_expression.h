// C expressions in the debugger: parsed and evaluated over a program's
// debug information and guest memory, and values printed by their types
// in the shapes a C programmer's debugger prints them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sqcc/debug_info.h"

// Where a value is.
struct ValuePlace {
    enum Kind {
        none,          // computed: not an lvalue
        memory,        // its bytes at address, as its type lays them out
        word,          // a whole word at address holds it (a scalar local; a narrow value kept in its range)
        negated_word,  // a whole word at address holds its negation (an outer activation's pushed copy)
        unavailable,   // not kept at this point of the program (printed as <optimized out>)
    };
    Kind kind = none;
    std::uint64_t address = 0;
    int bit_offset = 0, bit_width = 0;  // memory: a bit-field of the word at address
};

struct CValue {
    int type = -1;  // a type of CExpressions::types()
    ValuePlace place;
    std::uint64_t bits = 0;            // a scalar's value: integers extended to 64 bits, a float's 32 bits, a double's 64
    std::vector<std::uint8_t> bytes;   // a struct's or array's contents when it is not in memory (history)
};

// What evaluation needs from the debugger.
class ExpressionScope {
public:
    virtual ~ExpressionScope() = default;
    // The variable of that name visible in the selected frame (its locals
    // and parameters first, then globals): its type (a DebugInfo type
    // number, which is the same in CExpressions::types()) and place.
    virtual bool variable(std::string_view name, int& type, ValuePlace& place) const = 0;
    // Guest memory; false when any byte is outside it.
    virtual bool read(std::uint64_t address, std::uint8_t* bytes, std::size_t count) const = 0;
    virtual bool write(std::uint64_t address, const std::uint8_t* bytes, std::size_t count) = 0;
    // The name of the symbol at or below an address with its offset
    // ("place", "table+16"), or "" when there is none near.
    virtual std::string symbol_at(std::uint64_t address) const = 0;
};

class CExpressions {
public:
    explicit CExpressions(const DebugInfo& info);

    // Evaluates text (which may assign: "x = 3", "p->next->v += 1") and
    // returns "" or gdb's error text, e.g. "No symbol \"nosuch\" in current
    // context.", "Attempt to take contents of a non-pointer value.",
    // "Cannot access memory at address 0x8".
    std::string evaluate(std::string_view text, ExpressionScope& scope, CValue& value);

    // The value in gdb's shape: 42, 65 'A', true, 1.5, (int *) 0x4e090,
    // 0x4e090 "hello", {x = 1, y = 2}, {1, 2, 3}, {0 <repeats 16 times>},
    // {int (int)} 0x20990 <place>, <optimized out>. format is 0 (natural)
    // or one of x d u o t c s a f z, as print/FMT takes them. Without
    // with_type a pointer shows no "(int *)" before it, as in the lists of
    // locals and arguments.
    std::string format(const CValue& value, ExpressionScope& scope, char format = 0, bool with_type = true);

    // Records the value in the history ($1, $2, ...; $ and $$ and $$N too)
    // and returns its number. A value in memory is copied, so it keeps
    // what it was.
    int record(CValue value, ExpressionScope& scope);

    // "int", "unsigned char", "struct point", "char *", "int [10]",
    // "int (*)(int, char *)": what whatis prints after "type = ".
    std::string type_name(int type) const;
    // What ptype prints after "type = ": a struct or union with its
    // members, one per line, as C declares them.
    std::string type_declaration(int type) const;
    // Whether text is a type name as whatis and ptype take one ("struct
    // point", "unsigned char *"): false when it is not (evaluate it as an
    // expression then); true with its type, or with the error's text when
    // it names none ("No struct type named nosuch.").
    bool parse_type(std::string_view text, int& type, std::string& error);

    const std::vector<DebugType>& types() const { return types_; }
    // The size in bytes of a type (as sizeof gives it).
    std::int64_t size_of(int type) const;

    // The string at an address as x/s shows it: "hello", or with ... after
    // the closing quote when it goes on past 200 characters, or
    // <error: Cannot access memory at address 0x...>.
    std::string string_at(std::uint64_t address, const ExpressionScope& scope) const;

private:
    // A failed evaluation or read, with gdb's text; evaluation throws it and
    // evaluate returns its text.
    struct Failure {
        std::string text;
    };
    struct Function {
        std::string name;
        std::uint64_t entry;
        int type;
    };

    // Values larger than this are not copied out of the guest.
    static constexpr std::int64_t max_value_size = 65536;

    static bool is_scalar(DebugType::Kind kind);
    // A scalar's bits from an integer of the word or bytes that hold it.
    static std::uint64_t fit(const DebugType& t, std::uint64_t v);
    const DebugType& type(int t) const;
    // The scalar type of that C name, the program's own when it has one.
    int scalar_type(std::string_view name, DebugType::Kind kind, std::int64_t size, bool is_unsigned);
    int pointer_to(int t);
    // Part of a value: a member or an element at offset bytes into it.
    CValue component(const CValue& whole, int type, std::int64_t offset, int bit_offset = 0, int bit_width = 0) const;
    // Fetches a scalar's bits from its place (throws Failure).
    void load(CValue& v, const ExpressionScope& scope) const;
    // An aggregate's bytes from its place (throws Failure).
    std::vector<std::uint8_t> contents(const CValue& v, const ExpressionScope& scope) const;

    // Writes a scalar to its place (a bit-field's word keeps its other
    // bits) and returns the bits the place then holds (throws Failure).
    std::uint64_t store(const CValue& target, std::uint64_t bits, ExpressionScope& scope) const;
    void store_whole(const CValue& target, const std::vector<std::uint8_t>& bytes, ExpressionScope& scope) const;
    // A struct's or array's value with its bytes read at once when it is
    // small enough; unavailable when they cannot be read.
    CValue read_whole(const CValue& v, const ExpressionScope& scope) const;
    std::string format_value(const CValue& v, const ExpressionScope& scope, char format, bool top) const;
    std::string format_scalar(const CValue& v, const ExpressionScope& scope, char format, bool top) const;
    std::string format_array(const CValue& v, const ExpressionScope& scope, char format) const;
    std::string format_pointer(std::uint64_t address, int type, const ExpressionScope& scope, bool top) const;
    // The C declaration of a type around inner (a name, or "" for the type
    // alone). show > 0 writes out a struct's or union's members, 0 only an
    // unnamed one's, < 0 none; members are written with show - 1.
    std::string declaration(int type, const std::string& inner, int show, int indent) const;
    std::string specifier(int type, int show, int indent) const;

    std::vector<DebugType> types_;  // the program's, then the ones evaluation makes
    std::vector<Function> functions_;
    std::vector<CValue> history_;
    friend struct ExpressionEvaluator;
};
