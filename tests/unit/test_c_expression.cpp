// sqrun's C expressions over a fake frame: a byte vector as big-endian guest
// memory and hand-built debug information with the sqcc types (8-byte int).
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "tools/sqrun/c_expression.h"

namespace {

using Kind = DebugType::Kind;

// Each enumerator is an index into the type table that program() builds, so this order must match
// that vector entry for entry; for example t_point is 6 and the seventh entry is struct point.
enum : int {
    t_int, t_char, t_unsigned, t_long, t_double, t_float, t_point, t_char_ptr, t_int3, t_record, t_union, t_int16,
    t_point_ptr, t_main, t_char_ptr_ptr, t_main_ptr, t_char8, t_uchar, t_bool, t_void, t_void_ptr, t_holder,
    t_anonymous, t_short, t_int_ptr, t_char16, t_char17, t_int12, t_int250,
};

// Builds a leaf type; base, count and members keep their defaults.
DebugType scalar(Kind kind, const char* name, std::int64_t size, bool is_unsigned = false) {
    DebugType t;
    t.kind = kind;
    t.name = name;
    t.size = size;
    t.is_unsigned = is_unsigned;
    return t;
}

// base is the table index of the element, pointee or return type. count stays -1 for anything but
// arrays, and the default size of 8 is a pointer's size here. Arrays pass both, as in int [3],
// which has count 3 and size 3 * 8 = 24.
DebugType derived(Kind kind, int base, std::int64_t count = -1, std::int64_t size = 8) {
    DebugType t;
    t.kind = kind;
    t.base = base;
    t.count = count;
    t.size = size;
    return t;
}

// The tag goes in name. Each member gives a name, a type index and a byte offset. Bit-fields add
// two more numbers: the bit position, counted from the least significant bit of the word at that
// offset, and the width. The value stored for rec at 0x230 shows this layout.
DebugType record(Kind kind, const char* tag, std::int64_t size, std::vector<DebugType::Member> members) {
    DebugType t = scalar(kind, tag, size);
    t.members = std::move(members);
    return t;
}

// The main function's type returns int (t_int) and takes int and char **, so its name prints as
// "int (int, char **)".
DebugInfo program() {
    DebugInfo info;
    DebugType main_type = derived(Kind::Function, t_int, -1, 1);
    main_type.params = {t_int, t_char_ptr_ptr};
    info.types = {
        scalar(Kind::Int, "int", 8),
        scalar(Kind::Char, "char", 1),
        scalar(Kind::Int, "unsigned int", 8, true),
        scalar(Kind::Int, "long", 8),
        scalar(Kind::Double, "double", 8),
        scalar(Kind::Float, "float", 4),
        record(Kind::Struct, "point", 16, {{"x", t_int, 0}, {"y", t_int, 8}}),
        derived(Kind::Pointer, t_char),
        derived(Kind::Array, t_int, 3, 24),
        record(Kind::Struct, "record", 56,
               {{"name", t_char_ptr, 0},
                {"p", t_point, 8},
                {"v", t_int3, 24},
                {"f", t_unsigned, 48, 0, 3},
                {"g", t_int, 48, 3, 5}}),
        record(Kind::Union, "u", 8, {{"i", t_int, 0}, {"d", t_double, 0}, {"c", t_char, 0}}),
        derived(Kind::Array, t_int, 16, 128),
        derived(Kind::Pointer, t_point),
        main_type,
        derived(Kind::Pointer, t_char_ptr),
        derived(Kind::Pointer, t_main),
        derived(Kind::Array, t_char, 8, 8),
        scalar(Kind::Char, "unsigned char", 1, true),
        scalar(Kind::Bool, "_Bool", 1, true),
        scalar(Kind::Void, "void", 1),
        derived(Kind::Pointer, t_void),
        record(Kind::Struct, "holder", 16, {{"", t_anonymous, 0}, {"c", t_int, 8}}),
        record(Kind::Union, "", 8, {{"a", t_int, 0}, {"b", t_int, 0}}),
        scalar(Kind::Int, "short", 2),
        derived(Kind::Pointer, t_int),
        derived(Kind::Array, t_char, 16, 16),
        derived(Kind::Array, t_char, 17, 17),
        derived(Kind::Array, t_int, 12, 96),
        derived(Kind::Array, t_int, 250, 2000),
    };
    // The entry 0x2000 is where FakeScope::symbol_at starts main's range, so pointers to it print
    // with <main>.
    DebugFunction main;
    main.name = "main";
    main.entry = 0x2000;
    main.type = t_main;
    info.functions = {main};
    return info;
}

// Guest memory is 64 KiB of bytes read big-endian. Variables map a name to a type index and a
// place.
class FakeScope : public ExpressionScope {
public:
    // Any address at or past 0x10000 fails to read. The tests rely on this for 0x20000 and
    // 0x40000000.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
    // std::less<> lets find take the string_view directly, without building a std::string.
    std::map<std::string, std::pair<int, ValuePlace>, std::less<>> variables;

    // A false return here is what makes the evaluator report "No symbol ... in current context."
    bool variable(std::string_view name, int& type, ValuePlace& place) const override {
        auto it = variables.find(name);
        if (it == variables.end()) return false;
        type = it->second.first;
        place = it->second.second;
        return true;
    }
    bool read(std::uint64_t address, std::uint8_t* bytes, std::size_t count) const override {
        // The check is written as count > size - address so that address + count cannot overflow.
        // A zero-length access at exactly the end still succeeds.
        if (address > memory.size() || count > memory.size() - address) return false;
        std::memcpy(bytes, memory.data() + address, count);
        return true;
    }
    bool write(std::uint64_t address, const std::uint8_t* bytes, std::size_t count) override {
        if (address > memory.size() || count > memory.size() - address) return false;
        std::memcpy(memory.data() + address, bytes, count);
        return true;
    }
    // Returns "name" at a range's start and "name+offset" inside it; for example 0x150 gives
    // "arr+8". Outside all three ranges it returns an empty string, and the printer then shows no
    // <...> suffix.
    std::string symbol_at(std::uint64_t address) const override {
        static const struct {
            const char* name;
            std::uint64_t start, size;
        } symbols[] = {{"i", 0x100, 8}, {"arr", 0x148, 24}, {"main", 0x2000, 0x100}};
        for (const auto& s : symbols)
            if (address >= s.start && address < s.start + s.size)
                return address == s.start ? s.name : std::string(s.name) + "+" + std::to_string(address - s.start);
        return "";
    }

    // Stores big-endian: the low byte goes to the highest address, and value shifts right 8 bits
    // per step. So put(0x100, 42) leaves 0x2a at 0x107 and zeros below it.
    void put(std::uint64_t address, std::uint64_t value, std::size_t size = 8) {
        for (std::size_t k = size; k-- > 0; value >>= 8) memory[address + k] = static_cast<std::uint8_t>(value);
    }
    // Reads eight bytes as one big-endian word. The assignment test uses it to check what was
    // really written.
    std::uint64_t word(std::uint64_t address) const {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < 8; ++k) v = v << 8 | memory[address + k];
        return v;
    }
    // Copies the terminating NUL as well.
    void put_string(std::uint64_t address, const std::string& s) { std::memcpy(&memory[address], s.c_str(), s.size() + 1); }
    // The meaning of address depends on kind: memory places are read as the type's size, while
    // word and negated_word places hold a whole 8-byte word.
    void add(const char* name, int type, std::uint64_t address, ValuePlace::Kind kind = ValuePlace::memory) {
        ValuePlace p;
        p.kind = kind;
        p.address = address;
        variables[name] = {type, p};
    }
};

// Gives the host's IEEE bits as an integer. put then stores them big-endian, so the guest sees the
// same double whatever the host's byte order.
std::uint64_t double_bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}
// Zero-extended to 64 bits; callers store it with size 4, or as a whole word for a float in a word
// place.
std::uint64_t float_bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Makes 250 characters (25 copies of ten letters), more than the 200 that a printed string keeps
// before "...".
std::string long_string() {
    std::string s;
    while (s.size() < 250) s += "abcdefghij";
    return s;
}

class CExpressionTest : public ::testing::Test {
protected:
    // Each variable gets its own 8-byte-aligned slot. Tests depend on these exact addresses; for
    // example pp holds 0x130, the address of pt, and bad points past the end of memory.
    CExpressionTest() : expressions(program()) {
        FakeScope& m = scope;
        m.add("i", t_int, 0x100), m.put(0x100, 42);
        m.add("c", t_char, 0x108), m.put(0x108, 'A', 1);
        m.add("u", t_unsigned, 0x110), m.put(0x110, 7);
        m.add("l", t_long, 0x118), m.put(0x118, static_cast<std::uint64_t>(-5));
        m.add("d", t_double, 0x120), m.put(0x120, double_bits(1.5));
        m.add("f", t_float, 0x128), m.put(0x128, float_bits(0.1f), 4);
        m.add("pt", t_point, 0x130), m.put(0x130, 1), m.put(0x138, 2);
        m.add("s", t_char_ptr, 0x140), m.put(0x140, 0x1000);
        m.add("arr", t_int3, 0x148), m.put(0x148, 10), m.put(0x150, 20), m.put(0x158, 30);
        m.add("rec", t_record, 0x200), m.put(0x200, 0x1010), m.put(0x208, 3), m.put(0x210, 4);
        m.put(0x218, 1), m.put(0x220, 2), m.put(0x228, 3);
        // f is bits 0 to 2, which hold 5. g is bits 3 to 7, which hold 29, and 29 is -3 in five
        // bits. The 0xab top byte lets the tests check that writing a field keeps its neighbours.
        m.put(0x230, 0xab00000000000000 | 5 | (32 - 3) << 3);  // f = 5, g = -3, other bits kept
        m.add("un", t_union, 0x240), m.put(0x240, 65);
        m.add("zeros", t_int16, 0x300);
        m.add("pp", t_point_ptr, 0x380), m.put(0x380, 0x130);
        m.add("fp", t_main_ptr, 0x388), m.put(0x388, 0x2000);
        m.add("buf", t_char8, 0x390), m.put_string(0x390, "hello");
        m.add("w", t_int, 0x3a0, ValuePlace::word), m.put(0x3a0, 9);
        // A negated_word place holds the negation, so storing -12 makes nw read as 12.
        m.add("nw", t_int, 0x3a8, ValuePlace::negated_word), m.put(0x3a8, static_cast<std::uint64_t>(-12));
        m.add("cw", t_char, 0x3b0, ValuePlace::word), m.put(0x3b0, 'z');
        m.add("fw", t_float, 0x3b8, ValuePlace::word), m.put(0x3b8, float_bits(2.5f));
        // An unavailable place prints as <optimized out>, and any use of it is an error.
        m.add("gone", t_int, 0, ValuePlace::unavailable);
        m.add("bad", t_int_ptr, 0x3c0), m.put(0x3c0, 0x40000000);
        m.add("vp", t_void_ptr, 0x3c8), m.put(0x3c8, 0x100);
        m.add("flag", t_bool, 0x3d0), m.put(0x3d0, 1, 1);
        m.add("h", t_holder, 0x3e0), m.put(0x3e0, 1), m.put(0x3e8, 3);
        // 0xfffe in two bytes is -2 as a short, so -sh gives 2.
        m.add("sh", t_short, 0x3f0), m.put(0x3f0, 0xfffe, 2);
        m.add("ip", t_int_ptr, 0x3f8), m.put(0x3f8, 0x148);
        m.add("uc", t_uchar, 0x400), m.put(0x400, 0xe9, 1);
        m.add("cz", t_char16, 0x410);
        m.add("cab", t_char17, 0x420), m.put_string(0x420, "ab");
        m.add("ten", t_int12, 0x440);
        m.add("eleven", t_int12, 0x4a0);
        // ten holds ten 5s and then 1, 2, and prints in full. eleven holds eleven 7s and then 1,
        // and collapses to "7 <repeats 11 times>". So only runs longer than ten fold.
        for (int k = 0; k < 12; ++k) m.put(0x440 + 8 * k, k < 10 ? 5 : k - 9), m.put(0x4a0 + 8 * k, k < 11 ? 7 : 1);
        m.add("big", t_int250, 0x600);
        // big holds 0 to 249, and printing it stops after 200 elements with "...".
        for (int k = 0; k < 250; ++k) m.put(0x600 + 8 * k, static_cast<std::uint64_t>(k));
        m.put_string(0x1000, "hello");
        m.put_string(0x1010, "ab");
        // Holds a newline, a double quote, a backslash, a single quote and the byte \351, so that
        // string escaping is tested. Only the single quote prints unescaped.
        m.put_string(0x1020, "a\n\"\\'\351");
        m.put_string(0x1100, long_string());
    }

    // What print shows: the value or "error: " and the error's text.
    std::string print(std::string_view text, char format = 0) {
        // evaluate returns an empty string on success, otherwise the error's text.
        CValue v;
        std::string error = expressions.evaluate(text, scope, v);
        return error.empty() ? expressions.format(v, scope, format) : "error: " + error;
    }
    std::string whatis(std::string_view text) {
        CValue v;
        std::string error = expressions.evaluate(text, scope, v);
        return error.empty() ? expressions.type_name(v.type) : "error: " + error;
    }

    struct Case {
        const char* text;
        const char* expected;
    };
    // Cases run in order against the same scope, so an assignment changes what later cases see.
    // Each test gets a fresh fixture.
    void check(std::initializer_list<Case> cases, char format = 0) {
        for (const Case& c : cases) EXPECT_EQ(print(c.text, format), c.expected) << c.text << (format ? std::string(" /") + format : "");
    }

    FakeScope scope;
    CExpressions expressions;
};

// Worked cases: -1 < 0u is 0 because -1 turns unsigned; u - 8 is 7 - 8, which wraps to 2^64 - 1;
// and 010 + 0x10 + 'a' is 8 + 16 + 97 = 121. 0 && 1 / 0 proves the right side is skipped.
TEST_F(CExpressionTest, ArithmeticFollowsCOnSixtyFourBitInts) {
    check({
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 - 4 - 3", "3"},
        {"-7 / 2", "-3"},
        {"-7 % 3", "-1"},
        {"1 << 62", "4611686018427387904"},
        {"0x7fffffffffffffff + 1", "-9223372036854775808"},
        {"-1 >> 1", "-1"},
        {"-1 < 0u", "0"},
        {"u - 8", "18446744073709551615"},
        {"010 + 0x10 + 'a'", "121"},
        {"10 % 4 + (3 ^ 5) - (6 & 3) | 8", "14"},
        {"i == 42 && c == 'A'", "1"},
        {"i > 50 || 0", "0"},
        {"i < 50 ? 100 : 200", "100"},
        {"~0", "-1"},
        {"!5", "0"},
        {"-sh", "2"},
        {"l * l", "25"},
        {"d * 2", "3"},
        {"i + 0.5", "42.5"},
        {"1.0 / 3", "0.33333333333333331"},
        {"f * 2", "0.200000003"},
        {"d / 0", "inf"},
        {"-(1e300 * 1e300)", "-inf"},
        {"1e300 * 1e300 * 0", "-nan(0x8000000000000)"},
        {"1.5 < 2", "1"},
        {"0 && 1 / 0", "0"},
        {"(i = 1, i + 1)", "2"},
    });
}

// sizeof (i = 5) must not evaluate its operand, and the following "i" case checks that i is still
// 42. The casts truncate: 321 - 256 gives 65 'A', and 65537 as a short gives 1.
TEST_F(CExpressionTest, SizeofAndCasts) {
    check({
        {"sizeof(int)", "8"},
        {"sizeof i", "8"},
        {"sizeof(short)", "2"},
        {"sizeof(char)", "1"},
        {"sizeof arr", "24"},
        {"sizeof(struct point)", "16"},
        {"sizeof(struct record *)", "8"},
        {"sizeof rec.v", "24"},
        {"sizeof *bad", "8"},
        {"sizeof (i = 5)", "8"},
        {"i", "42"},
        {"(char) 321", "65 'A'"},
        {"(unsigned char) -1", "255 '\\377'"},
        {"(short) 65537", "1"},
        {"(unsigned) -1", "18446744073709551615"},
        {"(int) -2.7", "-2"},
        {"(double) 7 / 2", "3.5"},
        {"(float) 0.1", "0.100000001"},
        {"(_Bool) 5", "true"},
        {"(long) pp", "304"},
        {"(struct point *) 0x130", "(struct point *) 0x130"},
        {"((struct point *) 0x130)->y", "2"},
        {"*(long *) &pt", "1"},
        {"(char) uc", "-23 '\\351'"},
        {"(struct point) i", "error: Invalid cast."},
    });
    // sizeof yields unsigned long, not int.
    EXPECT_EQ(whatis("sizeof i"), "unsigned long");
}

// Pointer differences and offsets scale by the 8-byte int: &arr[2] - ip is (0x158 - 0x148) / 8 =
// 2.
TEST_F(CExpressionTest, PointersArraysAndMembers) {
    check({
        {"&i", "(int *) 0x100 <i>"},
        {"&arr[1]", "(int *) 0x150 <arr+8>"},
        {"ip", "(int *) 0x148 <arr>"},
        {"*ip", "10"},
        {"ip[2]", "30"},
        {"*(ip + 1)", "20"},
        {"&arr[2] - ip", "2"},
        {"*arr", "10"},
        {"*(arr + 2)", "30"},
        {"2[arr]", "30"},
        {"arr + 1", "(int *) 0x150 <arr+8>"},
        {"pp", "(struct point *) 0x130"},
        {"*pp", "{x = 1, y = 2}"},
        {"pp->y", "2"},
        {"(*pp).x", "1"},
        {"&pt == pp", "1"},
        {"rec.p.y", "4"},
        {"rec.v[2]", "3"},
        {"*rec.name", "97 'a'"},
        {"s[1]", "101 'e'"},
        {"h.b", "1"},
        {"un.c", "0 '\\000'"},
        {"fp == &main", "1"},
    });
}

TEST_F(CExpressionTest, PrintsValuesInTheirShapes) {
    // A long string is cut to its first 200 characters and followed by "...".
    std::string long_text = "0x1100 \"" + long_string().substr(0, 200) + "\"...";
    check({
        {"c", "65 'A'"},
        {"'\\n'", "10 '\\n'"},
        {"'\\0'", "0 '\\000'"},
        {"'\\''", "39 '\\''"},
        {"uc", "233 '\\351'"},
        {"flag", "true"},
        {"!flag", "0"},
        {"(_Bool) 0", "false"},
        {"d", "1.5"},
        {"0.1", "0.10000000000000001"},
        {"3.1415926535897931", "3.1415926535897931"},
        {"f", "0.100000001"},
        {"1e20", "1e+20"},
        {"s", "0x1000 \"hello\""},
        {"(char *) 0x1020", "0x1020 \"a\\n\\\"\\\\'\\351\""},
        {"(char *) 0x1100", long_text.c_str()},
        {"(char *) 0x20000", "0x20000 <error: Cannot access memory at address 0x20000>"},
        {"(char *) 0", "0x0"},
        {"(int *) 0", "(int *) 0x0"},
        {"(unsigned char *) s", "(unsigned char *) 0x1000 \"hello\""},
        {"vp", "(void *) 0x100 <i>"},
        {"bad", "(int *) 0x40000000"},
        {"fp", "(int (*)(int, char **)) 0x2000 <main>"},
        {"main", "{int (int, char **)} 0x2000 <main>"},
        {"*fp", "{int (int, char **)} 0x2000 <main>"},
        {"pt", "{x = 1, y = 2}"},
        {"rec", "{name = 0x1010 \"ab\", p = {x = 3, y = 4}, v = {1, 2, 3}, f = 5, g = -3}"},
        {"un", "{i = 65, d = 3.2114266979681025e-322, c = 0 '\\000'}"},
        {"h", "{{a = 1, b = 1}, c = 3}"},
        {"arr", "{10, 20, 30}"},
        {"zeros", "{0 <repeats 16 times>}"},
        {"ten", "{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1, 2}"},
        {"eleven", "{7 <repeats 11 times>, 1}"},
        {"buf", "\"hello\\000\\000\""},
        {"cz", "'\\000' <repeats 15 times>"},
        {"cab", "\"ab\", '\\000' <repeats 14 times>"},
        {"gone", "<optimized out>"},
    });
    std::string big = "{0";
    for (int k = 1; k < 200; ++k) big += ", " + std::to_string(k);
    EXPECT_EQ(print("big"), big + "...}");
}

// With 'z' a value is zero-padded to its type's size: 16 hex digits for int, 4 for short and 2 for
// char.
TEST_F(CExpressionTest, PrintFormats) {
    check({{"i", "0x2a"},
           {"-1", "0xffffffffffffffff"},
           {"(char) -1", "0xff"},
           {"sh", "0xfffe"},
           {"flag", "0x1"},
           {"d", "0x3ff8000000000000"},
           {"pt", "{x = 0x1, y = 0x2}"},
           {"arr", "{0xa, 0x14, 0x1e}"},
           {"zeros", "{0x0 <repeats 16 times>}"},
           {"buf", "{0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x0, 0x0, 0x0}"},
           {"s", "0x1000"}},
          'x');
    check({{"i", "052"}, {"0", "0"}}, 'o');
    check({{"i", "101010"}, {"0", "0"}}, 't');
    check({{"i", "0x000000000000002a"}, {"sh", "0xfffe"}, {"c", "0x41"}}, 'z');
    check({{"uc", "-23"}, {"u - 8", "-1"}}, 'd');
    check({{"l", "18446744073709551611"}, {"(char) -1", "255"}}, 'u');
    check({{"65", "65 'A'"}, {"i", "42 '*'"}}, 'c');
    check({{"ip", "0x148 <arr>"}, {"0x150", "0x150 <arr+8>"}, {"0x5000", "0x5000"}}, 'a');
    check({{"s", "0x1000 \"hello\""}, {"buf", "\"hello\\000\\000\""}}, 's');
    check({{"i", "42"}, {"f", "0.100000001"}}, 'f');
}

// Narrow stores truncate. cw = 300 keeps 300 - 256 = 44 ','. rec.g = 20 is 10100 in five bits,
// which reads back as -12. rec.f = 9 keeps 9 & 7 = 1.
TEST_F(CExpressionTest, AssignsToEachPlace) {
    check({
        {"i = 7", "7"},
        {"i", "7"},
        {"i += 3", "10"},
        {"i++", "10"},
        {"++i", "12"},
        {"c = 'B'", "66 'B'"},
        {"c += 1", "67 'C'"},
        {"d = 2", "2"},
        {"f = 1.25", "1.25"},
        {"arr[1] = 99", "99"},
        {"*ip = 5", "5"},
        {"arr", "{5, 99, 30}"},
        {"pp->x = -1", "-1"},
        {"rec.p = pt", "{x = -1, y = 2}"},
        {"s = 0", "0x0"},
        {"w", "9"},
        {"w = 100", "100"},
        {"nw", "12"},
        {"nw = 5", "5"},
        {"cw", "122 'z'"},
        {"cw = 300", "44 ','"},
        {"fw", "2.5"},
        {"fw = 0.1", "0.100000001"},
        {"rec.g = 7", "7"},
        {"rec.g = 20", "-12"},
        {"rec.f = 9", "1"},
        {"rec.f += 2", "3"},
        {"rec", "{name = 0x1010 \"ab\", p = {x = -1, y = 2}, v = {1, 2, 3}, f = 3, g = -12}"},
    });
    // These check the guest memory itself: nw = 5 stored -5, fw keeps only the float's bits, and
    // the word at 0x230 keeps 0xab while its fields change.
    EXPECT_EQ(scope.word(0x100), 12u);
    EXPECT_EQ(scope.word(0x3a0), 100u);
    EXPECT_EQ(scope.word(0x3a8), static_cast<std::uint64_t>(-5));
    EXPECT_EQ(scope.word(0x3b0), 44u);
    EXPECT_EQ(scope.word(0x3b8), 0x3dcccccdu);
    EXPECT_EQ(scope.word(0x230), 0xab00000000000000 | 3 | (32 - 12) << 3);
    // A char in a word place is sign-extended when stored, so -1 fills the whole word with ones.
    EXPECT_EQ(print("cw = -1"), "-1 '\\377'");
    EXPECT_EQ(scope.word(0x3b0), ~std::uint64_t{0});
}

// record returns each value's history number, starting at 1. pt.x = 9 runs after pt was recorded,
// yet $ still shows x = 1, so history keeps a copy of the value. $2.y + $1 is 2 + 42 = 44.
TEST_F(CExpressionTest, History) {
    CValue v;
    EXPECT_EQ(print("$"), "error: History is empty.");
    ASSERT_EQ(expressions.evaluate("i", scope, v), "");
    EXPECT_EQ(expressions.record(v, scope), 1);
    ASSERT_EQ(expressions.evaluate("pt", scope, v), "");
    EXPECT_EQ(expressions.record(v, scope), 2);
    ASSERT_EQ(expressions.evaluate("pt.x = 9", scope, v), "");
    check({
        {"$", "{x = 1, y = 2}"},
        {"$$", "42"},
        {"$1", "42"},
        {"$$1", "42"},
        {"$2.y + $1", "44"},
        {"$$2", "error: History does not go back to $$2."},
        {"$5", "error: History has not yet reached $5."},
    });
}

TEST_F(CExpressionTest, ErrorTexts) {
    check({
        {"nosuch + 1", "error: No symbol \"nosuch\" in current context."},
        {"*i", "error: Attempt to take contents of a non-pointer value."},
        {"*vp", "error: Attempt to take contents of a non-pointer value."},
        {"*bad", "error: Cannot access memory at address 0x40000000"},
        {"bad[1] = 3", "error: Cannot access memory at address 0x40000008"},
        {"i / 0", "error: Division by zero"},
        {"i % (u - 7)", "error: Division by zero"},
        {"1 +", "error: A syntax error in expression, near `'."},
        {"1 + ) - 2", "error: A syntax error in expression, near `) - 2'."},
        {"i i", "error: A syntax error in expression, near `i'."},
        {"08", "error: Invalid number \"08\"."},
        {"i[1]", "error: cannot subscript something of type `int'"},
        {"pt.z", "error: There is no member named z."},
        {"i.x", "error: Attempt to extract a component of a value that is not a structure."},
        {"1 = 2", "error: Left operand of assignment is not an lvalue."},
        {"&w", "error: Attempt to take address of value not located in memory."},
        {"gone + 1", "error: value has been optimized out"},
        {"gone = 1", "error: value has been optimized out"},
        {"(struct nosuch *) 0", "error: No struct type named nosuch."},
    });
    // rfind at position 0 is a prefix check; the rest of the message is not compared.
    EXPECT_EQ(print("main(1)").rfind("error: Cannot call functions in the program", 0), 0u);
}

TEST_F(CExpressionTest, TypeNamesAndDeclarations) {
    for (auto [text, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"i", "int"},
             {"pt", "struct point"},
             {"s", "char *"},
             {"arr", "int [3]"},
             {"&arr", "int (*)[3]"},
             {"fp", "int (*)(int, char **)"},
             {"&fp", "int (**)(int, char **)"},
             {"main", "int (int, char **)"},
             {"un", "union u"},
             {"1.5f", "float"},
             {"'a'", "char"},
             {"1 + 1u", "unsigned int"},
             {"1 + l", "long"},
             {"l + 1u", "unsigned long"},
             {"c + c", "int"},
         })
        EXPECT_EQ(whatis(text), name) << text;
    EXPECT_EQ(expressions.type_declaration(t_point), "struct point {\n    int x;\n    int y;\n}");
    EXPECT_EQ(expressions.type_declaration(t_record),
              "struct record {\n    char *name;\n    struct point p;\n    int v[3];\n    unsigned int f : 3;\n"
              "    int g : 5;\n}");
    EXPECT_EQ(expressions.type_declaration(t_holder),
              "struct holder {\n    union {\n        int a;\n        int b;\n    };\n    int c;\n}");
    EXPECT_EQ(expressions.type_declaration(t_point_ptr), "struct point {\n    int x;\n    int y;\n} *");
    // An anonymous union's name prints as "union {...}", while type_declaration expands it inline,
    // as holder shows.
    EXPECT_EQ(expressions.type_name(t_anonymous), "union {...}");
    EXPECT_EQ(expressions.type_declaration(t_int), "int");
}

// parse_type accepts the type names that type_name prints, and "unsigned" alone becomes "unsigned
// int".
TEST_F(CExpressionTest, TypeNamesAsWhatisTakesThem) {
    int type = -1;
    std::string error;
    for (const char* name : {"struct point *", "unsigned char", "char **", "unsigned long", "struct record"}) {
        ASSERT_TRUE(expressions.parse_type(name, type, error)) << name;
        EXPECT_EQ(error, "");
        EXPECT_EQ(expressions.type_name(type), name);
    }
    ASSERT_TRUE(expressions.parse_type("unsigned", type, error));
    EXPECT_EQ(expressions.type_name(type), "unsigned int");
    // An unknown struct tag still parses: the call returns true and reports the problem through
    // error. Text that is not a type returns false.
    EXPECT_TRUE(expressions.parse_type("struct nosuch", type, error));
    EXPECT_EQ(error, "No struct type named nosuch.");
    EXPECT_FALSE(expressions.parse_type("i + 1", type, error));
}

// Values the debugger builds from a frame's variables, without evaluating.
TEST_F(CExpressionTest, FormatsPlacesDirectly) {
    // Here format reads straight from a place without an evaluate call. A read failure then comes
    // back in angle brackets inside the text, instead of as an error.
    CValue v;
    v.type = t_point;
    v.place.kind = ValuePlace::memory;
    v.place.address = 0x130;
    EXPECT_EQ(expressions.format(v, scope), "{x = 1, y = 2}");
    v.place.address = 0x20000;
    EXPECT_EQ(expressions.format(v, scope), "<error: Cannot access memory at address 0x20000>");
    v.type = t_int;
    EXPECT_EQ(expressions.format(v, scope), "<error: Cannot access memory at address 0x20000>");
    // The fields are kind, address and two zeros for the remaining members.
    v.place = {ValuePlace::negated_word, 0x3a8, 0, 0};
    EXPECT_EQ(expressions.format(v, scope), "12");
    // Going through evaluate, the same failed read is an error string without the angle brackets.
    EXPECT_EQ(print("*(struct point *) 0x20000"), "error: Cannot access memory at address 0x20000");
    EXPECT_EQ(expressions.string_at(0x1000, scope), "\"hello\"");
}

}  // namespace
