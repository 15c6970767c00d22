/*
 * Formats the assembly listing and turns tokens back into source text. format_listing writes one
 * row per ListedLine: the address, up to row_bytes bytes from the image, the padded location, and
 * the text indented with one '+' per macro level, then continuation rows for the remaining bytes.
 * Zero-filled lines stop after one row and end in " ...". render_tokens respaces tokens using two
 * flags, one for whether the last token was an operand and one for whether the next token attaches
 * without a space.
 */
#include "tools/sqasm/listing.h"

#include <algorithm>
#include <cstdio>

namespace {

// Three groups of 8 bytes, each printed as a space and 16 hexadecimal digits, give 3 × 17 = 51
// columns.
constexpr std::uint64_t row_bytes = 24;
constexpr std::size_t bytes_width = 51;

std::string row_of_bytes(const std::vector<std::uint8_t>& image, std::uint64_t from, std::uint64_t n) {
    std::string bytes;
    char text[4];
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i % 8 == 0) bytes += ' ';
        std::snprintf(text, sizeof text, "%02X", image[from + i]);
        bytes += text;
    }
    return bytes;
}

std::string address(std::uint64_t a) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llX ", static_cast<unsigned long long>(a));
    return text;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    char text[8];
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        // The braces append the backslash and the character together.
        if (c == '"' || c == '\\') out += {'\\', c};
        else if (u < 0x20 || u >= 0x7F) std::snprintf(text, sizeof text, "\\x%02X", u), out += text;
        else out += c;
    }
    return out + "\"";
}

bool is_binary_operator(const std::string& p) {
    for (const char* op : {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"})
        if (p == op) return true;
    return false;
}

}  // namespace

std::string format_listing(const std::vector<ListedLine>& listed, const std::vector<std::uint8_t>& image) {
    std::size_t where_width = 0;
    for (const ListedLine& l : listed) where_width = std::max(where_width, l.where.size());
    std::string out;
    for (const ListedLine& l : listed) {
        // A zero-filled line shows at most one row; any other line shows all its bytes.
        std::uint64_t shown = l.zero_fill ? std::min(l.size, row_bytes) : l.size;
        std::string bytes = row_of_bytes(image, l.address, std::min(shown, row_bytes));
        if (l.zero_fill && l.size > row_bytes) bytes += " ...";
        // Padding to 51 columns lines up the location column; a longer string, such as one ending
        // in " ...", is left uncut.
        bytes.resize(std::max(bytes.size(), bytes_width), ' ');
        std::string where = l.where;
        where.resize(where_width, ' ');
        out += address(l.address) + bytes + "  " + where + "  " + std::string(static_cast<std::size_t>(l.depth), '+') +
               l.text + "\n";
        for (std::uint64_t at = row_bytes; at < shown; at += row_bytes) {
            std::string rest = address(l.address + at) + row_of_bytes(image, l.address + at, std::min(row_bytes, shown - at));
            while (!rest.empty() && rest.back() == ' ') rest.pop_back();
            out += rest + "\n";
        }
    }
    return out;
}

// "subleq", "=", "-", "(", "5", ")", ",", "x" renders as "subleq =-(5), x", and "a", "+", "b" as
// "a + b".
std::string render_tokens(const std::vector<Token>& tokens) {
    std::string out;
    bool after_operand = false;  // a binary operator may follow
    bool glued = true;           // no space before the next token
    for (const Token& t : tokens) {
        const std::string& x = t.text;
        bool punct = t.kind == TokenKind::punct;
        // A comma or colon attaches to the token before it, and a space follows.
        if (punct && (x == "," || x == ":")) {
            out += x;
            after_operand = false;
            glued = false;
            continue;
        }
        if (punct && x == ")") {
            out += x;
            after_operand = true;
            continue;
        }
        // An operator after an operand is binary and gets spaces on both sides; anywhere else it
        // is unary and attaches to what follows.
        if (punct && after_operand && is_binary_operator(x)) {
            out += " " + x;
            after_operand = false;
            glued = false;
            continue;
        }
        if (!glued) out += ' ';
        out += t.kind == TokenKind::string ? quoted(x) : x;
        after_operand = !punct || x == "$";
        glued = punct && x != "$";  // after "(", "=" and unary operators
    }
    return out;
}
