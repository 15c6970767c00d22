/*
 * Splits preprocessed C text into tokens for the parser. Lexer::run walks the text once, tracking
 * the current file and line from cpp's line markers. It sends each character to the identifier,
 * number, literal or punctuator readers, each of which appends to out. Columns are found again by
 * searching the original source file's line, which OriginalLines reads and caches. Errors and
 * warnings go to the CDiagnostics, lexing stops once it reports itself full, and an End token
 * always closes the list.
 */
#include "tools/sqcc/lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The casts to unsigned char keep bytes above 0x7F from reaching the ctype functions as negative
// values.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The original files' lines, read on demand, for finding columns again.
struct OriginalLines {
    // Each file is read at most once. A file that cannot be opened is cached as empty, so every
    // lookup in it yields nullptr.
    std::map<std::string, std::vector<std::string>> files;
    const std::string* line(const std::string& file, int number) {
        auto it = files.find(file);
        if (it == files.end()) {
            std::vector<std::string> lines;
            std::ifstream in(file);
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            it = files.emplace(file, std::move(lines)).first;
        }
        if (number < 1 || number > static_cast<int>(it->second.size())) return nullptr;
        return &it->second[static_cast<std::size_t>(number - 1)];
    }
};

// Only multi-character punctuators are listed, three-character ones before the two-character ones
// they begin with, since run takes the first that matches. Single characters are handled there
// separately.
const char* const punctuators[] = {"<<=", ">>=", "...", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
                                   "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};

struct Lexer {
    Lexer(const std::string& text, CDiagnostics& diagnostics) : s(text), diag(diagnostics) {}
    // The text is held by reference, so it must outlive the lexer.
    const std::string& s;
    CDiagnostics& diag;
    std::size_t i = 0;
    std::string file = "<input>";
    int line = 1;
    std::size_t line_start = 0;
    // line_start is the offset in s where the current preprocessed line begins. search_from is an
    // offset in the original file's line.
    std::size_t search_from = 0;  // in the original line
    OriginalLines originals;
    std::vector<CToken> out;

    // The column is the 1-based offset within the preprocessed line, used when the original line
    // cannot be found.
    SourcePos here(std::size_t at) { return {file, line, static_cast<int>(at - line_start) + 1}; }

    // A malformed token is reported and lexed as well as it can be.
    void fail(std::size_t at, const std::string& message) { diag.error(here(at), message); }

    // The column of a token's text in the original line, searched from the
    // end of the token found before it; a token that cpp produced from a
    // macro gets the column where the search stands.
    SourcePos place(std::size_t at, const std::string& spelling) {
        SourcePos pos = here(at);
        const std::string* original = originals.line(file, line);
        if (!original) return pos;
        std::size_t found = original->find(spelling, search_from);
        // For identifier-like spellings, matches inside a longer identifier are passed over. For
        // example, "x" in "max = x" is first found at index 2, after 'a', and then at 6.
        while (found != std::string::npos && ident_start(spelling[0]) &&
               ((found > 0 && ident_char((*original)[found - 1])) ||
                (found + spelling.size() < original->size() && ident_char((*original)[found + spelling.size()]))))
            found = original->find(spelling, found + 1);
        if (found != std::string::npos) {
            pos.column = static_cast<int>(found) + 1;
            search_from = found + spelling.size();
        } else {
            // On a miss, search_from is left where it was, so the next token is still searched
            // from the same point.
            pos.column = static_cast<int>(search_from) + 1;
        }
        return pos;
    }

    void new_line() {
        ++line;
        // Called with i already past the newline, so line_start is the first character of the new
        // line.
        line_start = i;
        search_from = 0;
    }

    // "# 12 "file.c" 1 3": the next line is line 12 of file.c.
    bool line_marker() {
        // i is at the '#'.
        std::size_t j = i + 1;
        while (j < s.size() && s[j] == ' ') ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            int number = 0;
            // Beyond a billion lines the number only grows no further.
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
                if (number < 100'000'000) number = number * 10 + (s[j] - '0');
                ++j;
            }
            while (j < s.size() && s[j] == ' ') ++j;
            if (j < s.size() && s[j] == '"') {
                std::string name;
                for (++j; j < s.size() && s[j] != '"'; ++j) {
                    // A backslash in the file name keeps the character after it literally.
                    if (s[j] == '\\' && j + 1 < s.size()) ++j;
                    name += s[j];
                }
                // Without a quoted name the file stays the same and only the line number changes.
                file = name;
            }
            while (i < s.size() && s[i] != '\n') ++i;
            if (i < s.size()) ++i;
            line = number;
            line_start = i;
            search_from = 0;
            return true;
        }
        // #pragma and other directives cpp passes on: ignored.
        while (i < s.size() && s[i] != '\n') ++i;
        return true;
    }

    // \uXXXX and \UXXXXXXXX (j at the u): the character's UTF-8 bytes, as
    // the host's compiler writes it in a plain string; a wide one reads
    // them back as the code point.
    std::string universal_character(std::size_t& j) {
        std::size_t start = j;
        int want = s[j++] == 'u' ? 4 : 8, digits = 0;
        std::uint32_t c = 0;
        while (digits < want && j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) {
            char d = s[j++];
            c = c * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                                                                                               : std::tolower(d) - 'a' + 10);
            ++digits;
        }
        // A short or out-of-range name is reported at its backslash and contributes no bytes.
        if (digits < want || c > 0x10FFFF) {
            fail(start - 1, "incomplete universal character name");
            return "";
        }
        std::string out;
        // For example, U+00E9 takes the two-byte branch: 0xC0 | (0xE9 >> 6) is 0xC3, and 0x80 |
        // (0xE9 & 0x3F) is 0xA9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    }

    // j is advanced past the whole escape.
    char escape(std::size_t& j) {
        std::size_t start = j;  // after the backslash
        char c = s[j++];
        switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'a': return '\a';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'v': return '\v';
        case 'e': return 27;
        case 'x': {
            // Only the low byte is kept; digits beyond it are warned about
            // (and cannot overflow v).
            unsigned v = 0, digits = 0;
            bool out_of_range = false;
            while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) {
                char d = s[j++];
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
                // For example, \x123 goes 0x1, then 0x12, then 0x123, which sets the warning and
                // leaves 0x23.
                out_of_range = out_of_range || v > 0xff;
                v &= 0xff;
                ++digits;
            }
            // With no digits, j is just past the 'x', so j - 2 is the backslash.
            if (!digits) fail(j - 2, "\\x used with no following hex digits");
            if (out_of_range) diag.warning(here(start - 1), "hex escape sequence out of range");
            return static_cast<char>(v);
        }
        default:
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                // At most three octal digits are read. \777 is 511, which is warned about and
                // becomes the byte 0xFF once cast.
                for (int n = 0; n < 2 && j < s.size() && s[j] >= '0' && s[j] <= '7'; ++n) v = v * 8 + (s[j++] - '0');
                if (v > 0xff) diag.warning(here(start - 1), "octal escape sequence out of range");
                return static_cast<char>(v);
            }
            return c;  // \\ \' \" \? and unknown escapes stand for themselves
        }
    }

    // start is at the opening quote. Escapes are decoded into raw bytes, and a universal character
    // becomes its UTF-8 bytes.
    std::string quoted(std::size_t start, char quote) {
        std::string bytes;
        std::size_t j = start + 1;
        while (true) {
            if (j >= s.size() || s[j] == '\n') {
                fail(start, std::string("missing terminating ") + quote + " character");
                break;
            }
            char c = s[j];
            if (c == quote) break;
            if (c == '\\') {
                ++j;
                if (s[j] == 'u' || s[j] == 'U')
                    bytes += universal_character(j);
                else
                    bytes += escape(j);
            } else {
                bytes += c;
                ++j;
            }
        }
        // i ends after the closing quote. If the literal is unterminated, it ends at the newline
        // or the end of input, so run still counts that line.
        i = j < s.size() && s[j] == quote ? j + 1 : j;
        return bytes;
    }

    void number(std::size_t start) {
        std::size_t j = start;
        bool hex = s.compare(start, 2, "0x") == 0 || s.compare(start, 2, "0X") == 0;
        // Scans a preprocessing number: letters, digits, '.', '_', and a sign after an exponent
        // letter. In hex, 'e' is a digit, so "0x1e+5" stops before the '+'.
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == '_')) {
            char e = static_cast<char>(std::tolower(static_cast<unsigned char>(s[j])));
            ++j;
            // An exponent's sign belongs to the number.
            if ((e == (hex ? 'p' : 'e')) && j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        }
        std::string text = s.substr(start, j - start);
        i = j;
        CToken t{CTokenKind::Number, text, 0, false, place(start, text)};
        bool floating = text.find('.') != std::string::npos ||
                        (hex ? text.find_first_of("pP") != std::string::npos : text.find_first_of("eE") != std::string::npos);
        if (floating) return floating_number(t);
        int base = 10;
        std::size_t k = 0;
        if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            k = 2;
        } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
            base = 2;
            k = 2;
        } else if (text[0] == '0') {
            base = 8;
        }
        std::uint64_t v = 0;
        bool overflow = false, any = false;
        for (; k < text.size(); ++k) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
            // Any letter above 'f' maps to 99 and stops the digits. Everything from the first
            // digit too large for the base becomes the suffix, so the octal "09" has the suffix
            // "9" and is an error.
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99);
            if (d >= base) break;
            // This is true exactly when v * base + d would exceed 2^64 - 1.
            if (v > (~std::uint64_t{0} - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) overflow = true;
            v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
            any = true;
        }
        if (base == 8 && !any) any = true;  // "0"
        std::string suffix;
        // The suffix is lowercased, so "UL" and "uL" are accepted like "ul".
        for (; k < text.size(); ++k) suffix += static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
        bool ok_suffix = suffix.empty() || suffix == "u" || suffix == "l" || suffix == "ul" || suffix == "lu" ||
                         suffix == "ll" || suffix == "ull" || suffix == "llu";
        if (!any || !ok_suffix)
            diag.error(t.pos, "invalid number '" + text + "'");
        else if (overflow)
            diag.error(t.pos, "integer constant is too large");
        t.value = v;
        // A value with bit 63 set cannot be a signed long, so it is made unsigned.
        t.is_unsigned = suffix.find('u') != std::string::npos || (v >> 63) != 0;
        // The host's type of the constant: int, unsigned int (a hexadecimal
        // or octal one, or with u), else long.
        bool fits_int = t.is_unsigned || base != 10 ? v <= 0xFFFFFFFFu : v <= 0x7FFFFFFFu;
        if (!t.is_unsigned && base != 10 && v > 0x7FFFFFFFu && v <= 0xFFFFFFFFu) t.is_unsigned = true;
        t.is_long = suffix.find('l') != std::string::npos || !fits_int;
        out.push_back(t);
    }

    // The code points of UTF-8 bytes (a stray byte stands for itself).
    static std::vector<std::uint32_t> code_points(const std::string& bytes) {
        std::vector<std::uint32_t> out;
        for (std::size_t k = 0; k < bytes.size();) {
            auto b = static_cast<unsigned char>(bytes[k]);
            int more = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            if (b >= 0x80 && b < 0xC0) more = 0;
            std::uint32_t c = more == 3 ? b & 0x07u : more == 2 ? b & 0x0Fu : more == 1 ? b & 0x1Fu : b;
            std::size_t end = k + 1 + static_cast<std::size_t>(more);
            bool ok = end <= bytes.size();
            for (std::size_t j = k + 1; ok && j < end; ++j) {
                auto t = static_cast<unsigned char>(bytes[j]);
                if ((t & 0xC0) != 0x80) ok = false;
                c = (c << 6) | (t & 0x3Fu);
            }
            if (!ok || more == 0) {
                out.push_back(b);
                ++k;
            } else {
                out.push_back(c);
                k = end;
            }
        }
        return out;
    }

    // L'x', L"..", u"..", U"..", u8"..": the prefix read, i at the quote.
    void wide_literal(std::size_t start, const std::string& prefix) {
        char quote = s[i];
        // The position is found by searching the prefix together with the quote, for example L".
        SourcePos pos = place(start, prefix + quote);
        std::size_t at = i;
        std::string bytes = quoted(at, quote);
        // This moves the search past the whole literal, taking its length in the preprocessed text
        // as its length in the original.
        search_from = static_cast<std::size_t>(pos.column - 1) + (i - start);
        // u8 literals keep their bytes undecoded. u gives 2-byte units, and L and U give 4-byte
        // units.
        int width = prefix == "u8" ? 1 : prefix == "u" ? 2 : 4;
        std::vector<std::uint32_t> units = width == 1 ? std::vector<std::uint32_t>{} : code_points(bytes);
        if (quote == '\'') {
            if (units.size() != 1)
                diag.error(pos, units.empty() ? "empty character constant" : "multi-character character constant");
            CToken t{CTokenKind::Char, bytes, units.empty() ? 0 : units[0], false, pos};
            if (width == 2) t.value &= 0xFFFF;
            t.char_width = width;
            out.push_back(t);
            return;
        }
        CToken t{CTokenKind::String, bytes, 0, false, pos};
        t.char_width = width;
        // Wide strings are rewritten as one width-byte unit per code point, most significant byte
        // first. U"é" becomes 00 00 00 E9, and for u only the low 16 bits of each code point are
        // kept.
        if (width > 1) {
            t.text.clear();
            for (std::uint32_t u : units)
                for (int k = width - 1; k >= 0; --k) t.text += static_cast<char>((u >> (8 * k)) & 0xFF);
        }
        out.push_back(t);
    }

    // Rounded as the host's C library reads it: correctly, to nearest.
    void floating_number(CToken& t) {
        std::string text = t.text;
        char last = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
        bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
        t.is_float = true;
        // In hex, an 'f' is a digit unless the number has a p exponent. So "0x1.f" stays a double,
        // and strtod reads the 'f' as part of it.
        if (last == 'f' && !hex) {
            t.is_single = true;
            text.pop_back();
        } else if (last == 'f' && hex && text.find_first_of("pP") != std::string::npos) {
            t.is_single = true;
            text.pop_back();
        } else if (last == 'l') {
            // An l suffix is dropped, and the value is read as a double.
            text.pop_back();
        }
        char* end = nullptr;
        errno = 0;
        if (t.is_single) {
            float f = std::strtof(text.c_str(), &end);
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            // value holds the bit pattern of the float or double, not a number.
            t.value = bits;
        } else {
            double d = std::strtod(text.c_str(), &end);
            std::memcpy(&t.value, &d, sizeof d);
        }
        // The text must be consumed whole, and u, U or _ anywhere makes it invalid.
        if (end != text.c_str() + text.size() || text.find_first_of("uU_") != std::string::npos)
            diag.error(t.pos, "invalid number '" + t.text + "'");
        else if (errno == ERANGE && (t.value & 0x7FFFFFFFFFFFFFFFULL) != 0 &&
                 (t.is_single ? (t.value & 0x7FFFFFFF) >= 0x7F800000 : (t.value & 0x7FFFFFFFFFFFFFFFULL) >= 0x7FF0000000000000ULL))
            diag.warning(t.pos, "floating constant exceeds range of '" + std::string(t.is_single ? "float" : "double") + "'");
        out.push_back(t);
    }

    void run() {
        // A '#' starts a directive only as the first non-space character of a line.
        bool line_begins = true;
        while (i < s.size() && !diag.full()) {
            char c = s[i];
            if (c == '\n') {
                ++i;
                new_line();
                line_begins = true;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (c == '#' && line_begins) {
                line_marker();
                continue;
            }
            line_begins = false;
            std::size_t start = i;
            if (ident_start(c)) {
                while (i < s.size() && ident_char(s[i])) ++i;
                std::string text = s.substr(start, i - start);
                // A prefix glued to a literal: L"..", u8"..": wide and unicode literals.
                if (i < s.size() && (s[i] == '"' || s[i] == '\'') &&
                    (text == "L" || text == "u" || text == "U" || text == "u8")) {
                    wide_literal(start, text);
                    continue;
                }
                // Keywords are emitted as identifiers as well.
                out.push_back({CTokenKind::Identifier, text, 0, false, place(start, text)});
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
                number(start);
            } else if (c == '"') {
                SourcePos pos = place(start, "\"");
                std::string bytes = quoted(start, '"');
                search_from = static_cast<std::size_t>(pos.column - 1) + (i - start);
                out.push_back({CTokenKind::String, bytes, 0, false, pos});
            } else if (c == '\'') {
                SourcePos pos = place(start, "'");
                std::string bytes = quoted(start, '\'');
                search_from = static_cast<std::size_t>(pos.column - 1) + (i - start);
                if (bytes.size() != 1)
                    diag.error(pos, bytes.empty() ? "empty character constant" : "multi-character character constant");
                // An empty constant is given a zero byte so that bytes[0] is valid below.
                if (bytes.empty()) bytes = std::string(1, '\0');
                // A plain char is signed: '\xff' is -1.
                auto v = static_cast<std::int64_t>(static_cast<signed char>(bytes[0]));
                out.push_back({CTokenKind::Char, bytes, static_cast<std::uint64_t>(v), false, pos});
            } else {
                std::string p;
                for (const char* candidate : punctuators)
                    if (s.compare(i, std::char_traits<char>::length(candidate), candidate) == 0) {
                        p = candidate;
                        break;
                    }
                if (p.empty()) {
                    // A character that is not a punctuator is reported and skipped. An unprintable
                    // one is shown in octal, so byte 1 appears as \001.
                    if (std::string("+-*/%&|^~!<>=?:;,.()[]{}").find(c) == std::string::npos) {
                        std::string shown(1, c);
                        if (!std::isprint(static_cast<unsigned char>(c))) {
                            char octal[8];
                            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
                            shown = octal;
                        }
                        fail(start, "stray '" + shown + "' in program");
                        ++i;
                        continue;
                    }
                    p = std::string(1, c);
                }
                i += p.size();
                out.push_back({CTokenKind::Punct, p, 0, false, place(start, p)});
            }
        }
        // The End token is appended even when lexing stopped early on full diagnostics.
        out.push_back({CTokenKind::End, "end of input", 0, false, here(i)});
    }
};

}  // namespace

std::vector<CToken> lex_preprocessed(const std::string& text, CDiagnostics& diagnostics) {
    Lexer lexer(text, diagnostics);
    lexer.run();
    return std::move(lexer.out);
}
