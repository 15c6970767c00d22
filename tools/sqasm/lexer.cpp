/*
 * Splits one source line into tokens by scanning left to right and dispatching on the first
 * character of each token: names, numbers, string and character literals, shift operators and
 * one-character punctuation, stopping at ';' or '#'. parse_number and scan_char turn number
 * spellings and escapes into values, and digit_value serves both, answering 99 for anything that
 * is not a digit so that every base check rejects it. At the first error the line's tokens are
 * discarded and only the message is returned.
 */
#include "tools/sqasm/lexer.h"

#include <cctype>
#include <cstdio>

namespace {

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::size_t scan_name(std::string_view s, std::size_t i) {
    while (i < s.size() && name_char(s[i])) ++i;
    return i;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Decimal, 0x hexadecimal or 0b binary; up to 2^64 - 1. Underscores group
// digits.
bool parse_number(std::string_view text, std::uint64_t& value, std::string& error) {
    int base = 10;
    std::string_view digits = text;
    // A prefix needs at least one character after it, so "0x" alone stays decimal and fails on the
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, digits = text.substr(2);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) base = 2, digits = text.substr(2);
    value = 0;
    bool any = false;
    for (char c : digits) {
        // Underscores are skipped anywhere, but "0x_" still has no digits and fails.
        if (c == '_') continue;
        int d = digit_value(c);
        if (d >= base) {
            error = "bad number '" + std::string(text) + "'";
            return false;
        }
        // value * base + d fits exactly when value <= (UINT64_MAX - d) / base, and this is tested
        // before multiplying: 18446744073709551615 is accepted, 18446744073709551616 is refused.
        if (value > (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
            error = "number out of range '" + std::string(text) + "'";
            return false;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        any = true;
    }
    if (!any) error = "bad number '" + std::string(text) + "'";
    return any;
}

// One character of a string or character literal at s[i], escapes included.
bool scan_char(std::string_view s, std::size_t& i, char& out, std::string& error) {
    // It needs i < s.size() on entry.
    if (s[i] != '\\') {
        out = s[i++];
        return true;
    }
    if (++i >= s.size()) {
        error = "unfinished escape";
        return false;
    }
    char c = s[i++];
    switch (c) {
    case 'n': out = '\n'; return true;
    case 't': out = '\t'; return true;
    case 'r': out = '\r'; return true;
    case '0': out = '\0'; return true;
    case '\\': case '"': case '\'': out = c; return true;
    case 'x': {
        // \x takes exactly two hexadecimal digits, so "\x41" gives 65; a missing digit reads as 99
        // and fails.
        int high = i < s.size() ? digit_value(s[i]) : 99;
        int low = i + 1 < s.size() ? digit_value(s[i + 1]) : 99;
        if (high >= 16 || low >= 16) break;
        i += 2;
        out = static_cast<char>(high * 16 + low);
        return true;
    }
    default: break;
    }
    error = std::string("bad escape '\\") + c + "'";
    return false;
}

}  // namespace

bool is_punct(const Token& t, const char* text) { return t.kind == TokenKind::punct && t.text == text; }

LexedLine lex_line(std::string_view s) {
    LexedLine out;
    std::size_t i = 0;
    auto fail = [&](std::string message) {
        out.tokens.clear();
        out.error = std::move(message);
        return out;
    };
    while (i < s.size()) {
        char c = s[i];
        // Strings are consumed whole, so a ';' inside quotes never reaches this test.
        if (c == ';' || c == '#') break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        std::size_t start = i;
        // '.' or '@' starts a name only before a name-start character; a lone '.' falls through to
        // "unexpected character".
        if (name_start(c) || ((c == '.' || c == '@') && i + 1 < s.size() && name_start(s[i + 1]))) {
            i = scan_name(s, i + 1);
            // The global@local form applies only to a plain name, so "a@b" is one token while
            // "@a@b" lexes as "@a" and "@b".
            if (c != '.' && c != '@' && i + 1 < s.size() && s[i] == '@' && name_start(s[i + 1]))
                i = scan_name(s, i + 1);  // global@local
            out.tokens.push_back({TokenKind::identifier, std::string(s.substr(start, i - start))});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < s.size() && name_char(s[i])) ++i;
            Token t{TokenKind::number, std::string(s.substr(start, i - start))};
            std::string error;
            if (!parse_number(t.text, t.number, error)) return fail(error);
            out.tokens.push_back(t);
        } else if (c == '"') {
            Token t{TokenKind::string, ""};
            ++i;
            while (i < s.size() && s[i] != '"') {
                char ch;
                std::string error;
                if (!scan_char(s, i, ch, error)) return fail(error);
                t.text += ch;
            }
            if (i >= s.size()) return fail("unterminated string");
            ++i;
            out.tokens.push_back(t);
        } else if (c == '\'') {
            ++i;
            char ch = 0;
            std::string error;
            // Exactly one character, escapes included, must stand between the quotes, so '' fails.
            // The value goes into number and the text keeps the quoted spelling.
            if (i >= s.size() || !scan_char(s, i, ch, error) || i >= s.size() || s[i] != '\'')
                return fail(error.empty() ? "bad character literal" : error);
            ++i;
            out.tokens.push_back({TokenKind::number, std::string(s.substr(start, i - start)),
                                  static_cast<unsigned char>(ch)});
        } else if ((c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == c) {
            i += 2;
            out.tokens.push_back({TokenKind::punct, std::string(2, c)});
        } else if (std::string_view("+-*/%&|^~(),:=$").find(c) != std::string_view::npos) {
            ++i;
            out.tokens.push_back({TokenKind::punct, std::string(1, c)});
        } else {
            char shown[8];
            if (std::isprint(static_cast<unsigned char>(c))) std::snprintf(shown, sizeof shown, "%c", c);
            else std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned char>(c));
            return fail(std::string("unexpected character '") + shown + "'");
        }
    }
    return out;
}
