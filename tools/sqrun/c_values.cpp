// Values of C expressions: the types evaluation makes, values read from
// and written to their places in guest memory, the history, and values
// printed by their types (with the types' names and declarations) in the
// shapes the debugger's print, whatis and ptype show.
#include "tools/sqrun/c_expression.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using Kind = DebugType::Kind;

// Only runs longer than this (11 or more equal elements) collapse, and each collapsed run counts
// as this many things toward print_max.
constexpr int repeat_threshold = 10;   // runs of more equal elements print as <repeats N times>
constexpr std::size_t print_max = 200;  // elements or characters printed before "..."

// The buffer holds "0x", at most 16 hex digits and the terminator; digits are lowercase with no
// padding, so 0 prints as 0x0.
std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

std::string memory_error(std::uint64_t address) { return "Cannot access memory at address " + hex(address); }

// The bytes >= 8 case returns v whole because shifting a 64-bit value by 64 is undefined; for
// bytes = 2 the mask is 0xffff.
std::uint64_t low_bits(std::uint64_t v, std::size_t bytes) {
    return bytes >= 8 ? v : v & ((std::uint64_t{1} << (bytes * 8)) - 1);
}

// Reads n bytes as a big-endian integer, first byte most significant: {0x12, 0x34} gives 0x1234.
// Guest words and scalars are read this way throughout, and put_be writes them back the same way.
std::uint64_t get_be(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = v << 8 | p[k];
    return v;
}

void put_be(std::uint64_t v, std::uint8_t* p, std::size_t n) {
    for (std::size_t k = n; k-- > 0; v >>= 8) p[k] = static_cast<std::uint8_t>(v);
}

// The low `width` bits of v, sign-extended unless unsigned.
std::uint64_t extend(std::uint64_t v, int width, bool is_unsigned) {
    // Widths of 64 or more return v unchanged, avoiding a 64-bit shift; for v = 0xff, width 8,
    // signed, the top bit is set, so the result is all ones (-1).
    if (width >= 64) return v;
    std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    v &= mask;
    if (!is_unsigned && (v >> (width - 1) & 1)) v |= ~mask;
    return v;
}

// Clamping to 1..8 keeps every scalar read inside the 8-byte buffers used by load and store, and a
// size-0 type still reads one byte.
std::size_t scalar_size(const DebugType& t) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(t.size, 1, 8));
}

bool is_aggregate(Kind k) { return k == Kind::Array || k == Kind::Struct || k == Kind::Union; }

// A character inside quotes as C writes it: escapes for the quote, the
// backslash and the usual controls, three octal digits for other bytes.
std::string escaped(unsigned char c, char quote) {
    // Pairs of a control character and its escape letter, scanned two at a time up to the
    // terminating nul. The controls are matched before the backslash and the quote, and before the
    // printable range.
    static const char controls[] = "\aa\bb\ff\nn\rr\tt\vv";
    for (const char* p = controls; *p; p += 2)
        if (static_cast<unsigned char>(*p) == c) return std::string("\\") + p[1];
    if (c == '\\' || c == static_cast<unsigned char>(quote)) return std::string("\\") + static_cast<char>(c);
    // Printable ASCII stands for itself; any other byte becomes three octal digits, so 0x80 prints
    // as \200 and 0 as \000.
    if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
    char text[8];
    std::snprintf(text, sizeof text, "\\%03o", c);
    return text;
}

std::string char_literal(unsigned char c) {
    std::string text(1, '\'');
    text += escaped(c, '\'');
    text += '\'';
    return text;
}

// A character value: its number, then the character.
std::string char_value(std::uint64_t bits, bool is_unsigned) {
    auto c = static_cast<unsigned char>(bits);
    // The number follows the type's signedness, but the character comes from the same byte: bits
    // 0xff in a signed char print as -1 '\377', and in an unsigned one as 255 '\377'.
    long long n = is_unsigned ? c : static_cast<signed char>(c);
    return std::to_string(n) + " " + char_literal(c);
}

// Characters as a string: quoted runs, and runs longer than the threshold
// as 'c' <repeats N times>, joined by ", "; "..." after the last quote when
// it stops short (at print_max) or the string goes on.
std::string string_text(const std::uint8_t* s, std::size_t length, bool force_ellipses) {
    // things counts what has been printed toward print_max: one per plain character,
    // repeat_threshold per collapsed run. For twelve 'a's and then 'b', the output is 'a' <repeats
    // 12 times>, "b".
    std::string out;
    bool quoted = false;
    std::size_t k = 0, things = 0;
    while (k < length && things < print_max) {
        std::size_t reps = 1;
        while (k + reps < length && s[k + reps] == s[k]) ++reps;
        if (reps > static_cast<std::size_t>(repeat_threshold)) {
            if (quoted) out += "\"";
            if (!out.empty()) out += ", ";
            quoted = false;
            out += char_literal(s[k]) + " <repeats " + std::to_string(reps) + " times>";
            k += reps;
            things += repeat_threshold;
        } else {
            // Opens a quoted run, with ", " before it when a repeat block precedes.
            if (!quoted) out += out.empty() ? "\"" : ", \"";
            quoted = true;
            out += escaped(s[k], '"');
            ++k;
            ++things;
        }
    }
    if (quoted) out += "\"";
    // Any character printed makes out non-empty, so this case arises only for length 0, which
    // prints as "".
    if (out.empty()) out = "\"\"";
    // k < length means the loop stopped at print_max with characters left; force_ellipses covers a
    // string that goes on past the bytes passed in.
    if (force_ellipses || k < length) out += "...";
    return out;
}

std::string floating_text(std::uint64_t bits, bool single) {
    double d;
    std::uint64_t mantissa;
    // A float is widened to double for printing, but its NaN payload comes from the raw 23-bit
    // mantissa, so a quiet float NaN (bits 0x7fc00000) prints as nan(0x400000).
    if (single) {
        std::uint32_t b = static_cast<std::uint32_t>(bits);
        float f;
        std::memcpy(&f, &b, 4);
        d = f;
        mantissa = b & 0x7fffff;
    } else {
        std::memcpy(&d, &bits, 8);
        mantissa = bits & 0xfffffffffffffull;
    }
    // signbit keeps the sign of NaNs and infinities, which the checks below print by hand.
    std::string sign = std::signbit(d) ? "-" : "";
    if (std::isnan(d)) return sign + "nan(" + hex(mantissa) + ")";
    if (std::isinf(d)) return sign + "inf";
    char text[40];
    // 9 and 17 significant digits are enough to round-trip a float and a double; %g drops trailing
    // zeros, so 1.5 prints as 1.5.
    std::snprintf(text, sizeof text, "%.*g", single ? 9 : 17, d);
    return text;
}

// An integer of `bytes` bytes in one of print's integer formats.
std::string integer_text(std::uint64_t bits, std::size_t bytes, char format) {
    // v is cut to the value's own width first, so x of a 1-byte -1 prints 0xff rather than 16 f's.
    std::uint64_t v = low_bits(bits, bytes);
    char text[80];
    switch (format) {
        case 'x': return hex(v);
        // z pads to two digits per byte: 5 in 2 bytes prints as 0x0005.
        case 'z': std::snprintf(text, sizeof text, "0x%0*llx", static_cast<int>(bytes * 2), static_cast<unsigned long long>(v)); return text;
        // Zero prints as a bare 0; any other value gets C's leading 0, so 8 prints as 010.
        case 'o': std::snprintf(text, sizeof text, v ? "0%llo" : "0", static_cast<unsigned long long>(v)); return text;
        case 'u': return std::to_string(v);
        case 't': {
            std::string out;
            // Builds binary digits from the low end, with no leading zeros.
            for (; v; v >>= 1) out.insert(out.begin(), static_cast<char>('0' + (v & 1)));
            return out.empty() ? "0" : out;
        }
        default: {
            // Natural and d formats sign-extend from the value's top bit: bytes 1, v 0xff gives
            // -1. The bytes < 8 guard keeps sign << 1 from overflowing.
            std::uint64_t sign = std::uint64_t{1} << (bytes * 8 - 1);
            if (bytes < 8 && (v & sign)) v |= ~((sign << 1) - 1);
            return std::to_string(static_cast<long long>(v));
        }
    }
}

}  // namespace

// Void, arrays, structs, unions and functions are not scalars; every other kind is, including
// pointers, floats, doubles, bools and chars.
bool CExpressions::is_scalar(DebugType::Kind k) {
    return k != Kind::Void && k != Kind::Array && k != Kind::Struct && k != Kind::Union && k != Kind::Function;
}

// A float keeps only its 32 bits, and doubles and pointers keep all 64. Integers are sign- or
// zero-extended from their clamped size, so a signed 2-byte raw 0xfffe becomes -2 in 64 bits.
std::uint64_t CExpressions::fit(const DebugType& t, std::uint64_t v) {
    if (t.kind == Kind::Float) return v & 0xffffffffu;
    if (t.kind == Kind::Double || t.kind == Kind::Pointer) return v;
    return extend(v, static_cast<int>(scalar_size(t) * 8), t.is_unsigned);
}

// The program's types are copied so evaluation can append its own after them; type numbers below
// info.types.size() therefore keep their DebugInfo meaning.
CExpressions::CExpressions(const DebugInfo& info) : types_(info.types) {
    for (const DebugFunction& f : info.functions) functions_.push_back({f.name, f.entry, f.type});
}

// Any number out of range, such as CValue's default -1, maps to a static void type, so callers
// never index past types_.
const DebugType& CExpressions::type(int t) const {
    static const DebugType void_type{Kind::Void, "void", 1, false, -1, -1, false, {}, {}};
    return t >= 0 && t < static_cast<int>(types_.size()) ? types_[static_cast<std::size_t>(t)] : void_type;
}

// Void and function types report size 1 rather than their recorded size.
std::int64_t CExpressions::size_of(int t) const {
    Kind k = type(t).kind;
    return k == Kind::Void || k == Kind::Function ? 1 : type(t).size;
}

// The program's own type of that kind and name is found first because it comes earliest in types_;
// otherwise a new one is appended. Appending can move types_, so a reference from type() must not
// be held across this call or pointer_to.
int CExpressions::scalar_type(std::string_view name, DebugType::Kind kind, std::int64_t size, bool is_unsigned) {
    for (std::size_t k = 0; k < types_.size(); ++k)
        if (types_[k].kind == kind && types_[k].name == name) return static_cast<int>(k);
    DebugType t;
    t.kind = kind;
    t.name = std::string(name);
    t.size = size;
    t.is_unsigned = is_unsigned;
    types_.push_back(t);
    return static_cast<int>(types_.size() - 1);
}

// Reuses any existing pointer type to t; a new one is 8 bytes and unsigned.
int CExpressions::pointer_to(int t) {
    for (std::size_t k = 0; k < types_.size(); ++k)
        if (types_[k].kind == Kind::Pointer && types_[k].base == t) return static_cast<int>(k);
    DebugType p;
    p.kind = Kind::Pointer;
    p.size = 8;
    p.is_unsigned = true;
    p.base = t;
    types_.push_back(p);
    return static_cast<int>(types_.size() - 1);
}

// A member or element of a value in memory is a new memory place at the offset, read later. An
// unavailable whole gives an unavailable part. Any other whole is taken from whole.bytes, with
// bytes past its end read as zero.
CValue CExpressions::component(const CValue& whole, int t, std::int64_t offset, int bit_offset, int bit_width) const {
    CValue r;
    r.type = t;
    r.place.kind = whole.place.kind == ValuePlace::unavailable ? ValuePlace::unavailable : ValuePlace::none;
    if (whole.place.kind == ValuePlace::memory) {
        r.place = {ValuePlace::memory, whole.place.address + static_cast<std::uint64_t>(offset), bit_offset, bit_width};
        return r;
    }
    if (r.place.kind != ValuePlace::none) return r;
    const DebugType& d = type(t);
    // A bit-field takes the 8 bytes at its offset, a plain scalar its clamped size, and an
    // aggregate its whole size (a negative size gives none).
    std::size_t n = is_scalar(d.kind) ? (bit_width ? 8 : scalar_size(d)) : static_cast<std::size_t>(std::max<std::int64_t>(d.size, 0));
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t at = static_cast<std::uint64_t>(offset) + k;
        if (at < whole.bytes.size()) bytes[k] = whole.bytes[static_cast<std::size_t>(at)];
    }
    if (!is_scalar(d.kind)) r.bytes = std::move(bytes);
    else if (bit_width) r.bits = extend(get_be(bytes.data(), 8) >> bit_offset, bit_width, d.is_unsigned);
    else r.bits = fit(d, get_be(bytes.data(), n));
    return r;
}

void CExpressions::load(CValue& v, const ExpressionScope& scope) const {
    const DebugType& t = type(v.type);
    // Aggregates, void and functions are left untouched; a computed scalar (none) keeps the bits
    // it already has.
    if (!is_scalar(t.kind)) return;
    const ValuePlace& at = v.place;
    std::uint8_t bytes[8];
    switch (at.kind) {
        case ValuePlace::none: return;
        case ValuePlace::unavailable: throw Failure{"value has been optimized out"};
        case ValuePlace::word:
        case ValuePlace::negated_word: {
            // A word place always reads all 8 bytes. A negated word is negated in two's complement
            // (0 - w) before fit narrows it, so a char kept as the word -65 loads as 65.
            if (!scope.read(at.address, bytes, 8)) throw Failure{memory_error(at.address)};
            std::uint64_t w = get_be(bytes, 8);
            v.bits = fit(t, at.kind == ValuePlace::negated_word ? 0 - w : w);
            return;
        }
        case ValuePlace::memory: {
            // A bit-field reads the 8-byte word that contains it; any other scalar reads just its
            // type's clamped size.
            std::size_t n = at.bit_width ? 8 : scalar_size(t);
            if (!scope.read(at.address, bytes, n)) throw Failure{memory_error(at.address)};
            std::uint64_t raw = get_be(bytes, n);
            v.bits = at.bit_width ? extend(raw >> at.bit_offset, at.bit_width, t.is_unsigned) : fit(t, raw);
            return;
        }
    }
}

// A value not in memory returns its own bytes, cut or zero-padded to the type's size. A zero-size
// value in memory is not read at all.
std::vector<std::uint8_t> CExpressions::contents(const CValue& v, const ExpressionScope& scope) const {
    std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(type(v.type).size, 0));
    if (v.place.kind == ValuePlace::unavailable) throw Failure{"value has been optimized out"};
    if (v.place.kind != ValuePlace::memory) {
        std::vector<std::uint8_t> bytes = v.bytes;
        bytes.resize(n);
        return bytes;
    }
    std::vector<std::uint8_t> bytes(n);
    if (n && !scope.read(v.place.address, bytes.data(), n)) throw Failure{memory_error(v.place.address)};
    return bytes;
}

int CExpressions::record(CValue value, ExpressionScope& scope) {
    Kind k = type(value.type).kind;
    // Scalars are loaded and aggregates up to max_value_size copied, and the place is then cleared
    // so the entry no longer follows memory. Functions keep their place, since they print by their
    // entry address.
    if (value.place.kind != ValuePlace::unavailable && k != Kind::Function) {
        try {
            if (is_scalar(k)) load(value, scope);
            if (is_aggregate(k) && type(value.type).size <= max_value_size) value.bytes = contents(value, scope);
        } catch (const Failure&) {
            // An unreadable value keeps what it held when it was evaluated.
        }
        value.place = {};
    }
    history_.push_back(std::move(value));
    // The returned number counts from 1: the first recorded value is $1.
    return static_cast<int>(history_.size());
}

std::uint64_t CExpressions::store(const CValue& target, std::uint64_t bits, ExpressionScope& scope) const {
    const ValuePlace& at = target.place;
    std::uint8_t bytes[8];
    std::size_t n = 8;
    // Any place other than memory writes a whole 8-byte word, negated for a negated_word place.
    if (at.kind != ValuePlace::memory) {
        put_be(at.kind == ValuePlace::negated_word ? 0 - bits : bits, bytes, 8);
    } else if (at.bit_width) {
        if (!scope.read(at.address, bytes, 8)) throw Failure{memory_error(at.address)};
        // The mask covers bit_width bits at bit_offset. The word is read, the field's bits
        // replaced, and the word written back, so neighbouring fields keep their values.
        std::uint64_t mask = (at.bit_width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << at.bit_width) - 1)
                             << at.bit_offset;
        put_be((get_be(bytes, 8) & ~mask) | (bits << at.bit_offset & mask), bytes, 8);
        // Returns the field as it now reads: storing 9 into a 3-bit unsigned field leaves 1, and
        // storing 5 into a 3-bit signed field leaves -3.
        bits = extend(bits, at.bit_width, type(target.type).is_unsigned);
    } else {
        // A plain scalar in memory writes only its clamped size, from the low bytes of bits.
        n = scalar_size(type(target.type));
        put_be(bits, bytes, n);
    }
    if (!scope.write(at.address, bytes, n)) throw Failure{memory_error(at.address)};
    return bits;
}

void CExpressions::store_whole(const CValue& target, const std::vector<std::uint8_t>& bytes, ExpressionScope& scope) const {
    // Writes the given bytes at the target's address in one call, failing with the memory error
    // text.
    if (!scope.write(target.place.address, bytes.data(), bytes.size())) throw Failure{memory_error(target.place.address)};
}

CValue CExpressions::read_whole(const CValue& v, const ExpressionScope& scope) const {
    CValue whole = v;
    // An aggregate in memory is read in one call so its members print from this snapshot; the
    // place then becomes none. A failed read marks it unavailable. Larger values stay in memory
    // and are read piece by piece.
    if (v.place.kind == ValuePlace::memory && type(v.type).size <= max_value_size) {
        try {
            whole.bytes = contents(v, scope);
            whole.place = {};
        } catch (const Failure&) {
            whole.place.kind = ValuePlace::unavailable;
        }
    }
    return whole;
}

std::string CExpressions::format(const CValue& value, ExpressionScope& scope, char format, bool with_type) {
    return format_value(value, scope, format, with_type);
}

std::string CExpressions::format_value(const CValue& v, const ExpressionScope& scope, char format, bool top) const {
    // Unavailable is checked before the type, so any kind prints as <optimized out>.
    if (v.place.kind == ValuePlace::unavailable) return "<optimized out>";
    const DebugType& t = type(v.type);
    switch (t.kind) {
        case Kind::Void: return "void";
        case Kind::Function: {
            // A function's place address is its entry: {int (int)} 0x20990 <place>.
            std::string out = "{" + type_name(v.type) + "} " + hex(v.place.address);
            std::string symbol = scope.symbol_at(v.place.address);
            return symbol.empty() ? out : out + " <" + symbol + ">";
        }
        case Kind::Array: return format_array(v, scope, format);
        case Kind::Struct:
        case Kind::Union: {
            CValue whole = read_whole(v, scope);
            if (whole.place.kind == ValuePlace::unavailable) return "<error: " + memory_error(v.place.address) + ">";
            std::string out = "{";
            for (const DebugType::Member& m : t.members) {
                if (out.size() > 1) out += ", ";
                if (!m.name.empty()) out += m.name + " = ";
                // Members print with top false, so a member pointer shows no type prefix; unnamed
                // members print without "name = ".
                out += format_value(component(whole, m.type, m.offset, m.bit_offset, m.bit_width), scope, format, false);
            }
            return out + "}";
        }
        default: return format_scalar(v, scope, format, top);
    }
}

std::string CExpressions::format_scalar(const CValue& v, const ExpressionScope& scope, char format, bool top) const {
    CValue s = v;
    try {
        // s is a copy, so v's bits stay as given; a failed load prints inside the value, as
        // <error: Cannot access memory at address 0x8>, rather than failing the whole print.
        load(s, scope);
    } catch (const Failure& f) {
        return "<error: " + f.text + ">";
    }
    const DebugType& t = type(s.type);
    std::size_t bytes = static_cast<std::size_t>(std::clamp<std::int64_t>(t.size, 1, 8));
    bool floating = t.kind == Kind::Float || t.kind == Kind::Double;
    // Integer formats apply to raw bits of any scalar: x of a float prints its 32-bit pattern.
    switch (format) {
        case 'x':
        case 'z':
        case 'o':
        case 't':
        case 'd':
        case 'u': return integer_text(s.bits, bytes, format);
        case 'c': return char_value(s.bits, t.is_unsigned);
        case 'a': {
            std::string symbol = scope.symbol_at(s.bits);
            return hex(s.bits) + (symbol.empty() ? "" : " <" + symbol + ">");
        }
        case 'f':
            // f on a float or pointer falls through to its natural form; an integer is converted
            // to double by its signedness, so 3 prints as 3 and an unsigned 0xff..ff as about
            // 1.8e19.
            if (floating || t.kind == Kind::Pointer) break;
            {
                double d = t.is_unsigned ? static_cast<double>(s.bits) : static_cast<double>(static_cast<std::int64_t>(s.bits));
                std::uint64_t b;
                std::memcpy(&b, &d, 8);
                return floating_text(b, false);
            }
        default: break;
    }
    switch (t.kind) {
        // Any number other than 0 or 1 in a bool prints as that number, e.g. 2.
        case Kind::Bool: return s.bits == 0 ? "false" : s.bits == 1 ? "true" : std::to_string(s.bits);
        case Kind::Char: return char_value(s.bits, t.is_unsigned);
        case Kind::Float:
        case Kind::Double: return floating_text(s.bits, t.kind == Kind::Float);
        case Kind::Pointer: return format_pointer(s.bits, s.type, scope, top);
        default: return integer_text(s.bits, bytes, t.is_unsigned ? 'u' : 'd');
    }
}

// A pointer: its address, the symbol there, and for a char pointer the
// string it points to; at the top the pointer's type first, as
// "(int *) 0x4e090", except for a plain char pointer.
std::string CExpressions::format_pointer(std::uint64_t address, int t, const ExpressionScope& scope, bool top) const {
    const DebugType& target = type(type(t).base);
    std::string out = hex(address);
    // A null pointer prints as 0x0 alone, with no symbol lookup or string read.
    if (address != 0) {
        std::string symbol = scope.symbol_at(address);
        if (!symbol.empty()) {
            out += " <";
            out += symbol;
            out += '>';
        }
        // Any char target, signed or unsigned, gets its string appended.
        if (target.kind == Kind::Char) {
            out += ' ';
            out += string_at(address, scope);
        }
    }
    // Only a pointer to the type named plain "char" omits the prefix at the top; unsigned char *
    // prints as (unsigned char *) 0x4e090 "hi".
    bool plain_char = target.kind == Kind::Char && target.name == "char";
    if (!top || plain_char) return out;
    std::string name = type_name(t);
    return "(" + name + ") " + out;
}

std::string CExpressions::string_at(std::uint64_t address, const ExpressionScope& scope) const {
    std::vector<std::uint8_t> s;
    std::uint8_t c = 0;
    bool readable = true;
    while (s.size() < print_max && (readable = scope.read(address + s.size(), &c, 1)) && c != 0) s.push_back(c);
    std::uint64_t end = address + s.size();
    // An unreadable first byte gives only the error; a later one prints the characters read, then
    // <error: ...> naming the first address that could not be read.
    if (!readable && s.empty()) return "<error: " + memory_error(end) + ">";
    // Stopped at print_max: the ellipsis tells that more characters follow.
    bool more = readable && c != 0 && scope.read(end, &c, 1) && c != 0;
    std::string out = string_text(s.data(), s.size(), more);
    return readable ? out : out + "<error: " + memory_error(end) + ">";
}

std::string CExpressions::format_array(const CValue& v, const ExpressionScope& scope, char format) const {
    const DebugType& t = type(v.type);
    int element = t.base;
    // An array with an unknown bound (count < 0) prints as {}. Element size is at least 1, so
    // offsets advance even over void elements.
    std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(t.count, 0));
    std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(size_of(element), 1));
    CValue whole = read_whole(v, scope);
    if (whole.place.kind == ValuePlace::unavailable) return "<error: " + memory_error(v.place.address) + ">";
    auto element_bytes = [&](std::size_t k, std::vector<std::uint8_t>& out) {
        out.assign(size, 0);
        // An array too large to snapshot is still in memory, so each element is read from the
        // guest; otherwise it is copied from the snapshot, with zeros past its end.
        if (whole.place.kind == ValuePlace::memory) return scope.read(whole.place.address + k * size, out.data(), size);
        for (std::size_t b = 0; b < size && k * size + b < whole.bytes.size(); ++b) out[b] = whole.bytes[k * size + b];
        return true;
    };
    // Only arrays of 1-byte char elements, printed naturally or with s, take the string form.
    if (type(element).kind == Kind::Char && (format == 0 || format == 's') && size == 1) {
        std::vector<std::uint8_t> chars(n), one;
        for (std::size_t k = 0; k < n; ++k) {
            if (!element_bytes(k, one)) return "<error: " + memory_error(whole.place.address + k) + ">";
            chars[k] = one[0];
        }
        // A string that fills its array to the terminating zero prints without it.
        std::size_t length = n && chars[n - 1] == 0 ? n - 1 : n;
        return string_text(chars.data(), length, false);
    }
    std::string out = "{";
    std::size_t k = 0, things = 0;
    std::vector<std::uint8_t> first, other;
    while (k < n && things < print_max) {
        if (k) out += ", ";
        std::size_t reps = 1;
        if (element_bytes(k, first))
            while (k + reps < n && element_bytes(k + reps, other) && other == first) ++reps;
        out += format_value(component(whole, element, static_cast<std::int64_t>(k * size)), scope, format, false);
        // int a[16] of zeros prints as {0 <repeats 16 times>}; printing stops at print_max things
        // with ... before the brace.
        if (reps > static_cast<std::size_t>(repeat_threshold)) {
            out += " <repeats " + std::to_string(reps) + " times>";
            k += reps;
            things += repeat_threshold;
        } else {
            ++k;
            ++things;
        }
    }
    if (k < n) out += "...";
    return out + "}";
}

// show -1 never expands a struct: a named one prints as its tag, an unnamed one as struct {...}.
std::string CExpressions::type_name(int t) const { return declaration(t, "", -1, 0); }

// show 1 writes out the top struct's members; nested named structs appear by name and nested
// unnamed ones in full, since they get show 0.
std::string CExpressions::type_declaration(int t) const { return declaration(t, "", 1, 0); }

// Builds the declarator from the inside out and puts the specifier in front last. A pointer to int
// (int, char *) becomes "(*)", then "(*)(int, char *)", then "int (*)(int, char *)"; int *[10]
// comes from an array of pointers, where no parentheses are needed.
std::string CExpressions::declaration(int t, const std::string& inner, int show, int indent) const {
    const DebugType& d = type(t);
    switch (d.kind) {
        case Kind::Pointer: {
            Kind target = type(d.base).kind;
            bool group = target == Kind::Array || target == Kind::Function;
            return declaration(d.base, group ? "(*" + inner + ")" : "*" + inner, show, indent);
        }
        case Kind::Array:
            return declaration(d.base, inner + "[" + (d.count >= 0 ? std::to_string(d.count) : "") + "]", show, indent);
        case Kind::Function: {
            std::string params;
            // Parameters are written with type_name, so struct parameters never expand; no
            // parameters and no ... prints (void).
            for (int p : d.params) params += (params.empty() ? "" : ", ") + type_name(p);
            if (d.variadic) params += params.empty() ? "..." : ", ...";
            return declaration(d.base, inner + "(" + (params.empty() ? "void" : params) + ")", show, indent);
        }
        default: {
            std::string base_text = specifier(t, show, indent);
            return inner.empty() ? base_text : base_text + " " + inner;
        }
    }
}

std::string CExpressions::specifier(int t, int show, int indent) const {
    const DebugType& d = type(t);
    if (d.kind != Kind::Struct && d.kind != Kind::Union) {
        static const char* const defaults[] = {"void", "_Bool", "char", "int", "float", "double"};
        // An unnamed non-struct type is named by its kind's position in defaults, which relies on
        // the first six Kind values being in this order.
        return d.name.empty() && d.kind <= Kind::Double ? defaults[d.kind] : d.name;
    }
    std::string head = d.kind == Kind::Struct ? "struct" : "union";
    if (!d.name.empty()) head += " " + d.name;
    if (show <= 0 && !d.name.empty()) return head;
    if (show < 0) return head + " {...}";
    std::string pad(static_cast<std::size_t>(indent + 4), ' ');
    std::string out = head + " {\n";
    // A struct with no members prints <incomplete type> when its size is 0, and <no data fields>
    // otherwise.
    if (d.members.empty()) out += pad + (d.size == 0 ? "<incomplete type>\n" : "<no data fields>\n");
    for (const DebugType::Member& m : d.members) {
        out += pad + declaration(m.type, m.name, show - 1, indent + 4);
        // A bit-field's width follows its declarator, as in unsigned int flag : 1;
        if (m.bit_width) out += " : " + std::to_string(m.bit_width);
        out += ";\n";
    }
    // Members are indented four spaces past indent, and the closing brace lines up with indent.
    return out + std::string(static_cast<std::size_t>(indent), ' ') + "}";
}
