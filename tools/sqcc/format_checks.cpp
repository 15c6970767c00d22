#include "tools/sqcc/format_checks.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// What a conversion's argument must be, after `pointers` pointers: every
// integer is a word here, so the kinds are the ranks the host tells apart
// that sqcc can too (short and int are one type, and so are long and long
// long, and double and long double); Exact16 and Exact32 are the real 16-
// and 32-bit types.
enum class Want { None, Int, Short, Long, Char, WChar, Float, Double, Any, Exact16, Exact32 };

struct Expect {
    Want want = Want::None;
    int pointers = 0;
    const char* name = nullptr;  // gcc's name of the type; null: a length that does not go with the conversion
};

// The length modifiers, in the order of Conversion::lengths: none, hh, h,
// l, ll, L, j, z, t, and (scanf's, as the C library's <inttypes.h> uses
// them for the exact-width types) w16 and w32.
constexpr int length_count = 11;

struct Conversion {
    const char* chars;
    const char* flags;  // the flags it takes; 'w' a field width, 'p' a precision
    Expect lengths[length_count];
};

constexpr Expect bad{};

const Conversion printf_conversions[] = {
    {"di", "-wp0 +'I",
     {{Want::Int, 0, "int"}, {Want::Int, 0, "int"}, {Want::Int, 0, "int"}, {Want::Long, 0, "long int"},
      {Want::Long, 0, "long long int"}, {Want::Long, 0, "long long int"}, {Want::Long, 0, "intmax_t"},
      {Want::Long, 0, "signed size_t"}, {Want::Long, 0, "ptrdiff_t"}}},
    {"u", "-wp0'I",
     {{Want::Int, 0, "unsigned int"}, {Want::Int, 0, "int"}, {Want::Int, 0, "int"},
      {Want::Long, 0, "long unsigned int"}, {Want::Long, 0, "long long unsigned int"},
      {Want::Long, 0, "long long unsigned int"}, {Want::Long, 0, "uintmax_t"}, {Want::Long, 0, "size_t"},
      {Want::Long, 0, "unsigned ptrdiff_t"}}},
    {"oxXbB", "-wp0#",
     {{Want::Int, 0, "unsigned int"}, {Want::Int, 0, "int"}, {Want::Int, 0, "int"},
      {Want::Long, 0, "long unsigned int"}, {Want::Long, 0, "long long unsigned int"},
      {Want::Long, 0, "long long unsigned int"}, {Want::Long, 0, "uintmax_t"}, {Want::Long, 0, "size_t"},
      {Want::Long, 0, "unsigned ptrdiff_t"}}},
    {"fFgG", "-wp0 +#'I",
     {{Want::Double, 0, "double"}, bad, bad, {Want::Double, 0, "double"}, bad, {Want::Double, 0, "long double"}}},
    {"eE", "-wp0 +#I",
     {{Want::Double, 0, "double"}, bad, bad, {Want::Double, 0, "double"}, bad, {Want::Double, 0, "long double"}}},
    {"aA", "-wp0 +#",
     {{Want::Double, 0, "double"}, bad, bad, {Want::Double, 0, "double"}, bad, {Want::Double, 0, "long double"}}},
    {"c", "-w", {{Want::Int, 0, "int"}, bad, bad, {Want::Int, 0, "wint_t"}}},
    {"C", "-w", {{Want::Int, 0, "wint_t"}}},
    {"s", "-wp", {{Want::Char, 1, "char *"}, bad, bad, {Want::WChar, 1, "wchar_t *"}}},
    {"S", "-wp", {{Want::WChar, 1, "wchar_t *"}}},
    {"p", "-w", {{Want::Any, 1, "void *"}}},
    {"n", "",
     {{Want::Int, 1, "int *"}, {Want::Char, 1, "signed char *"}, {Want::Short, 1, "short int *"},
      {Want::Long, 1, "long int *"}, {Want::Long, 1, "long long int *"}, bad, {Want::Long, 1, "intmax_t *"},
      {Want::Long, 1, "signed size_t *"}, {Want::Long, 1, "ptrdiff_t *"}}},
    {"m", "-wp", {{Want::None, 0, ""}}},
};

const Conversion scanf_conversions[] = {
    {"di", "*w'I",
     {{Want::Int, 1, "int *"}, {Want::Char, 1, "signed char *"}, {Want::Short, 1, "short int *"},
      {Want::Long, 1, "long int *"}, {Want::Long, 1, "long long int *"}, {Want::Long, 1, "long long int *"},
      {Want::Long, 1, "intmax_t *"}, {Want::Long, 1, "signed size_t *"}, {Want::Long, 1, "ptrdiff_t *"},
      {Want::Exact16, 1, "int16_t *"}, {Want::Exact32, 1, "int32_t *"}}},
    {"u", "*w'I",
     {{Want::Int, 1, "unsigned int *"}, {Want::Char, 1, "unsigned char *"}, {Want::Short, 1, "short unsigned int *"},
      {Want::Long, 1, "long unsigned int *"}, {Want::Long, 1, "long long unsigned int *"},
      {Want::Long, 1, "long long unsigned int *"}, {Want::Long, 1, "uintmax_t *"}, {Want::Long, 1, "size_t *"},
      {Want::Long, 1, "unsigned ptrdiff_t *"}, {Want::Exact16, 1, "uint16_t *"}, {Want::Exact32, 1, "uint32_t *"}}},
    {"oxXb", "*w",
     {{Want::Int, 1, "unsigned int *"}, {Want::Char, 1, "unsigned char *"}, {Want::Short, 1, "short unsigned int *"},
      {Want::Long, 1, "long unsigned int *"}, {Want::Long, 1, "long long unsigned int *"},
      {Want::Long, 1, "long long unsigned int *"}, {Want::Long, 1, "uintmax_t *"}, {Want::Long, 1, "size_t *"},
      {Want::Long, 1, "unsigned ptrdiff_t *"}, {Want::Exact16, 1, "uint16_t *"}, {Want::Exact32, 1, "uint32_t *"}}},
    {"efgEaAFG", "*w'",
     {{Want::Float, 1, "float *"}, bad, bad, {Want::Double, 1, "double *"}, bad, {Want::Double, 1, "long double *"}}},
    {"cs[", "*mw", {{Want::Char, 1, "char *"}, bad, bad, {Want::WChar, 1, "wchar_t *"}}},
    {"CS", "*mw", {{Want::WChar, 1, "wchar_t *"}}},
    {"p", "*w", {{Want::Any, 2, "void **"}}},
    {"n", "",
     {{Want::Int, 1, "int *"}, {Want::Char, 1, "signed char *"}, {Want::Short, 1, "short int *"},
      {Want::Long, 1, "long int *"}, {Want::Long, 1, "long long int *"}, bad, {Want::Long, 1, "intmax_t *"},
      {Want::Long, 1, "signed size_t *"}, {Want::Long, 1, "ptrdiff_t *"}}},
};

// Whether c (not the terminating zero) is one of set's characters.
bool one_of(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

int hex_value(char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10; }

// Whether an argument of type t is what e wants. A value (no pointers) is
// seen after the default promotions; a pointer's target as it is.
bool matches(const Type* t, const Expect& e) {
    for (int k = 0; k < e.pointers; ++k) {
        if (t->kind != TypeKind::Pointer) return false;
        t = t->base;
    }
    bool value = e.pointers == 0;
    // A bit-field wider than 32 bits keeps its own type, which no
    // conversion takes.
    if (value && t->bit_width > 32) return e.want == Want::Any;
    bool is_int = t->kind == TypeKind::Int && !t->is_long;
    switch (e.want) {
    case Want::Any: return true;
    case Want::Int:
    case Want::WChar:
        return value ? is_int || is_byte(t) : is_int && t->width != 2;
    case Want::Short: return is_int && t->width != 4;
    case Want::Long: return t->kind == TypeKind::Int && t->is_long;
    case Want::Char: return t->kind == TypeKind::Char;
    case Want::Exact16: return t->kind == TypeKind::Int && t->width == 2;
    case Want::Exact32: return t->kind == TypeKind::Int && t->width == 4;
    case Want::Float: return t->kind == TypeKind::Float;
    case Want::Double: return t->kind == TypeKind::Double || (value && t->kind == TypeKind::Float);
    case Want::None: break;
    }
    return false;
}

// An argument's type as gcc names it: after the default promotions. A
// bit-field promotes to int when int holds its values, to unsigned int when
// that does; a wider one (declared long) keeps its width in its name.
std::string argument_type_name(const Type* t) {
    if (t->bit_width > 32) return std::string(t->is_unsigned ? "long unsigned int:" : "long int:") + std::to_string(t->bit_width);
    if (t->bit_width == 32 && t->is_unsigned) return "unsigned int";
    if (t->bit_width > 0 || is_byte(t) || (t->kind == TypeKind::Int && t->width == 2)) return "int";
    if (t->kind == TypeKind::Float) return "double";
    return type_name(t);
}

// A character of the format as gcc shows it in a message.
std::string shown(char c) {
    if (std::isprint(static_cast<unsigned char>(c))) return std::string(1, c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
    return hex;
}

// The places of the format's bytes in the source: the literal's first
// piece is found again in its line (read when a warning first needs it)
// and its escapes decoded, each byte at the column its spelling starts
// at. A byte past the first piece, or of a literal not found there (one
// from a macro), is placed at the literal.
class FormatPlaces {
public:
    FormatPlaces(const SourcePos& literal, const std::string& format) : literal_(literal), format_(format) {}

    const SourcePos& literal() const { return literal_; }

    SourcePos at(std::size_t k) {
        if (!read_) read();
        if (k >= columns_.size()) return literal_;
        SourcePos pos = literal_;
        pos.column = columns_[k];
        return pos;
    }

private:
    SourcePos literal_;
    const std::string& format_;
    bool read_ = false;
    std::vector<int> columns_;

    void read() {
        read_ = true;
        std::ifstream in(literal_.file);
        std::string line;
        for (int n = 0; n < literal_.line && std::getline(in, line); ++n) {
        }
        if (!in || literal_.column < 1) return;
        std::size_t i = static_cast<std::size_t>(literal_.column - 1);
        if (i >= line.size() || line[i] != '"') return;
        for (++i; i < line.size() && line[i] != '"';) {
            int column = static_cast<int>(i) + 1;
            std::size_t bytes = 1;
            if (line[i] != '\\') {
                // A plain character must be the format's own, or this is
                // not the literal.
                if (columns_.size() >= format_.size() || format_[columns_.size()] != line[i]) {
                    columns_.clear();
                    return;
                }
                ++i;
            } else if (++i < line.size()) {
                char e = line[i++];
                auto digits = [&](int most, bool (*is_digit)(char)) {
                    unsigned long code = 0;
                    for (int d = 0; d < most && i < line.size() && is_digit(line[i]); ++d)
                        code = code * 16 + static_cast<unsigned long>(hex_value(line[i++]));
                    return code;
                };
                auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
                auto octal = [](char c) { return c >= '0' && c <= '7'; };
                if (e == 'x') {
                    digits(1 << 20, hex);
                } else if (octal(e)) {
                    digits(2, octal);
                } else if (e == 'u' || e == 'U') {
                    unsigned long code = digits(e == 'u' ? 4 : 8, hex);
                    bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
                }
            }
            columns_.insert(columns_.end(), bytes, column);
        }
    }
};

struct FormatFunction {
    const char* name;
    bool is_scanf;
    std::size_t format;  // the format's parameter
};

const FormatFunction format_functions[] = {
    {"printf", false, 0}, {"fprintf", false, 1}, {"sprintf", false, 1}, {"snprintf", false, 2},
    {"scanf", true, 0},   {"fscanf", true, 1},   {"sscanf", true, 1},
};

// One format's check, directive by directive, taking the arguments in turn.
class FormatChecker {
public:
    FormatChecker(const FormatFunction& f, const std::string& format, const SourcePos& literal,
                  const std::vector<NodePtr>& args, CDiagnostics& diagnostics)
        : scanf_(f.is_scanf), format_(format), places_(literal, format), args_(args), next_(f.format + 1),
          diagnostics_(diagnostics) {}

    void run() {
        const char* family = scanf_ ? "gnu_scanf" : "gnu_printf";
        if (format_.empty()) {
            diagnostics_.warning(places_.literal(), std::string("zero-length ") + family +
                                                        " format string [-Wformat-zero-length]");
            return;
        }
        std::size_t k = 0;
        while (k < format_.size()) {
            if (format_[k] == '\0') {
                diagnostics_.warning(places_.at(k), "embedded '\\0' in format [-Wformat-contains-nul]");
                break;
            }
            if (format_[k] != '%') {
                ++k;
                continue;
            }
            if (!directive(k)) {
                if (positional_) return;
                break;
            }
        }
        if (next_ < args_.size())
            diagnostics_.warning(places_.literal(), "too many arguments for format [-Wformat-extra-args]");
    }

private:
    bool scanf_;
    const std::string& format_;
    FormatPlaces places_;
    const std::vector<NodePtr>& args_;
    std::size_t next_;  // the next argument to take
    CDiagnostics& diagnostics_;
    bool positional_ = false;

    void warn(std::size_t k, const std::string& message) { diagnostics_.warning(places_.at(k), message + " [-Wformat=]"); }
    void warn_literal(const std::string& message) { diagnostics_.warning(places_.literal(), message + " [-Wformat=]"); }
    const char* family() const { return scanf_ ? "gnu_scanf" : "gnu_printf"; }

    // Takes the next argument for what wants it (a '*' at k, or the
    // conversion `what` ending at k): a warning when it is missing or not
    // of the type wanted.
    void take(std::size_t k, const std::string& what, const Expect& e) {
        if (next_ >= args_.size()) {
            warn(k, what + " expects a matching '" + e.name + "' argument");
            return;
        }
        const Type* t = args_[next_]->type;
        if (!matches(t, e))
            warn(k, what + " expects argument of type '" + e.name + "', but argument " + std::to_string(next_ + 1) +
                        " has type '" + argument_type_name(t) + "'");
        ++next_;
    }

    // Digits at k, and past them; false when there are none.
    bool number(std::size_t& k, long* value = nullptr) {
        std::size_t start = k;
        long v = 0;
        while (k < format_.size() && std::isdigit(static_cast<unsigned char>(format_[k])))
            v = std::min(v * 10 + (format_[k++] - '0'), 1L << 30);
        if (value) *value = v;
        return k > start;
    }

    // The directive at its '%' (k), and k past it; false when the format
    // ends there (or takes its operands by number, which is not checked).
    bool directive(std::size_t& k) {
        std::size_t start = k++;
        if (k == format_.size()) {
            warn(start, "spurious trailing '%' in format");
            return false;
        }
        if (format_[k] == '%') {
            ++k;
            return true;
        }
        std::size_t probe = k;
        if (number(probe) && probe < format_.size() && format_[probe] == '$') {
            positional_ = true;
            return false;
        }
        // The flags, the width and the precision, in flags: as written, then
        // 'w' for a width and 'p' for a precision.
        std::string flags;
        auto flag = [&](char c) {
            if (flags.find(c) != std::string::npos)
                warn(k, std::string("repeated '") + c + "' flag in format");
            else
                flags += c;
            ++k;
        };
        if (scanf_) {
            if (k < format_.size() && format_[k] == '*') flag('*');
            while (k < format_.size() && one_of("m'I", format_[k])) flag(format_[k]);
            long width = 0;
            if (number(k, &width)) {
                flags += 'w';
                if (width == 0) warn_literal(std::string("zero width in ") + family() + " format");
            }
            while (k < format_.size() && format_[k] == 'm') flag('m');
        } else {
            while (k < format_.size() && one_of("-+ #0'I", format_[k])) flag(format_[k]);
            if (k < format_.size() && format_[k] == '*') {
                take(k, "field width specifier '*'", {Want::Int, 0, "int"});
                ++k;
                flags += 'w';
            } else if (number(k)) {
                flags += 'w';
            }
            if (k < format_.size() && format_[k] == '.') {
                ++k;
                if (k < format_.size() && format_[k] == '*') {
                    take(k, "field precision specifier '.*'", {Want::Int, 0, "int"});
                    ++k;
                } else {
                    number(k);
                }
                flags += 'p';
            }
        }
        int length = 0;
        std::size_t length_start = k;
        if (k < format_.size()) {
            char c = format_[k];
            char after = k + 1 < format_.size() ? format_[k + 1] : '\0';
            if ((c == 'h' || c == 'l') && after == c) {
                length = c == 'h' ? 1 : 4;
                k += 2;
            } else if (one_of("hlLjztqZ", c)) {
                static const char modifiers[] = "hlLjztqZ";
                static const int lengths[] = {2, 3, 5, 6, 7, 8, 4, 7};
                length = lengths[std::strchr(modifiers, c) - modifiers];
                ++k;
            } else if (c == 'w' && scanf_) {
                // w8, w16, w32, w64: the bits of an exact-width integer.
                std::size_t end = k + 1;
                long bits = 0;
                if (number(end, &bits) && (bits == 8 || bits == 16 || bits == 32 || bits == 64)) {
                    length = bits == 8 ? 1 : bits == 16 ? 9 : bits == 32 ? 10 : 3;
                    k = end;
                }
            }
        }
        std::string length_text = format_.substr(length_start, k - length_start);
        if (k == format_.size()) {
            warn(k - 1, "conversion lacks type at end of format");
            return false;
        }
        char c = format_[k];
        if (c == '%') {
            // A '%' after flags or a width ends nothing: it starts the next
            // directive.
            warn(k - 1, "conversion lacks type at end of format");
            return true;
        }
        const Conversion* conversion = nullptr;
        if (scanf_) {
            for (const Conversion& v : scanf_conversions)
                if (one_of(v.chars, c)) conversion = &v;
        } else {
            for (const Conversion& v : printf_conversions)
                if (one_of(v.chars, c)) conversion = &v;
        }
        if (!conversion) {
            warn(k, "unknown conversion type character '" + shown(c) + "' in format");
            ++k;
            return true;
        }
        std::size_t at = k;  // where its messages point: the conversion
        std::string name = flags.find('m') != std::string::npos ? "%m" : "%";
        name += length_text;
        name += c;
        if (c == '[') {
            std::size_t end = k + 1;
            if (end < format_.size() && format_[end] == '^') ++end;
            if (end < format_.size() && format_[end] == ']') ++end;
            while (end < format_.size() && format_[end] != ']') ++end;
            if (end == format_.size()) {
                warn(end - 1, "no closing ']' for '%[' format");
                if (next_ < args_.size()) ++next_;  // its argument, as gcc counts it
                return false;
            }
            name += format_.substr(k + 1, end - k - 1);
            at = end - 1;
            k = end;
        }
        ++k;
        std::string quoted_conversion = std::string("'%") + c + "' " + family() + " format";
        for (char f : flags) {
            if (one_of(conversion->flags, f)) continue;
            if (f == 'w') warn(at, "field width used with " + quoted_conversion);
            else if (f == 'p') warn(at, "precision used with " + quoted_conversion);
            else if (f == '*') warn(at, "assignment suppression used with " + quoted_conversion);
            else warn(at, std::string("'") + f + "' flag used with " + quoted_conversion);
        }
        // Flags that another makes pointless (both being ones it takes).
        auto has = [&](char f) {
            return flags.find(f) != std::string::npos && one_of(conversion->flags, f);
        };
        if (has(' ') && has('+')) warn_literal(std::string("' ' flag ignored with '+' flag in ") + family() + " format");
        if (has('0') && has('-')) warn_literal(std::string("'0' flag ignored with '-' flag in ") + family() + " format");
        if (has('0') && has('p') && one_of("diouxXbB", c))
            warn_literal("'0' flag ignored with precision and " + quoted_conversion);

        Expect e = conversion->lengths[length];
        if (!e.name) {
            warn(at, "use of '" + length_text + "' length modifier with '" + c +
                         "' type character has either no effect or undefined behavior");
            if (next_ < args_.size()) ++next_;
            return true;
        }
        if (e.want == Want::None || (scanf_ && flags.find('*') != std::string::npos && c != 'n')) return true;
        std::string wanted = e.name;
        if (flags.find('m') != std::string::npos && one_of("cs[CS", c)) {
            ++e.pointers;
            wanted += "*";
            e.name = wanted.c_str();
        }
        take(at, "format '" + name + "'", e);
        return true;
    }
};

}  // namespace

void check_format_call(const std::string& function, const Type* function_type, const std::vector<NodePtr>& args,
                       const Type* error_type, CDiagnostics& diagnostics) {
    const FormatFunction* f = nullptr;
    for (const FormatFunction& candidate : format_functions)
        if (function == candidate.name) f = &candidate;
    if (!f || !function_type->variadic || function_type->params.size() != f->format + 1 || args.size() <= f->format)
        return;
    const Node* format = args[f->format].get();
    if (format->kind != NodeKind::AddressOf || format->lhs->kind != NodeKind::String ||
        format->lhs->type->kind != TypeKind::Array || format->lhs->type->base->kind != TypeKind::Char)
        return;
    for (const NodePtr& a : args)
        if (a->type == error_type) return;
    FormatChecker(*f, format->lhs->text, format->lhs->pos, args, diagnostics).run();
}
