// Directives: data (.word .byte .ascii .asciz .space), placement (.align
// .org), constants (.equ), the constant pool (.pool) and .include.
#include <algorithm>

#include "core/memory_map.h"
#include "tools/sqasm/pass.h"

namespace {

// A list of comma-separated items from t[pos], each handled by `item`.
template <class Item>
void each_item(Pass& pass, const std::vector<Token>& t, std::size_t pos, Item item) {
    // pos == t.size() means no operand follows, and t[pos - 1] is then the directive's name. Each
    // item advances pos through its reference and returns false after reporting, which stops the
    // list.
    if (pos == t.size()) return pass.error("'" + t[pos - 1].text + "' needs an operand");
    while (true) {
        if (!item(pos)) return;
        if (pos == t.size()) return;
        if (!is_punct(t[pos], ",")) return pass.error("unexpected '" + t[pos].text + "'");
        ++pos;
    }
}

}  // namespace

bool Pass::single_expression(const std::vector<Token>& t, std::size_t pos, std::int64_t& value) {
    // error() returns nothing, so the comma operator supplies the false.
    if (pos == t.size()) return error("'" + t[pos - 1].text + "' needs an operand"), false;
    return expression(t, pos, value) && end_of_line(t, pos);
}

void Pass::directive(const std::vector<Token>& t, std::size_t pos) {
    const std::string& name = t[pos].text;
    ++pos;
    std::int64_t v;
    if (name == ".word") {
        each_item(*this, t, pos, [&](std::size_t& p) {
            if (!operand(t, p, v)) return false;
            // The word goes out together with last_relocation.
            emit_word(v, last_relocation);
            return true;
        });
    } else if (name == ".byte") {
        each_item(*this, t, pos, [&](std::size_t& p) {
            if (!expression(t, p, v) || !number_expected(name)) return false;
            // The range -128..255 accepts both signed and unsigned spellings, so -1 and 255 both
            // store 0xFF.
            if (v < -128 || v > 255) return error("byte out of range: " + std::to_string(v)), false;
            auto b = static_cast<std::uint8_t>(v);
            return emit(&b, 1);
        });
    } else if (name == ".ascii" || name == ".asciz") {
        each_item(*this, t, pos, [&](std::size_t& p) {
            if (t[p].kind != TokenKind::string) return error("string expected"), false;
            const std::string& s = t[p++].text;
            if (!emit(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())) return false;
            std::uint8_t nul = 0;
            // Short-circuiting skips the NUL for .ascii; .asciz appends one NUL after each string.
            return name == ".ascii" || emit(&nul, 1);
        });
    } else if (name == ".space") {
        if (!single_expression(t, pos, v) || !number_expected(name)) return;
        if (v < 0) return error("negative size: " + std::to_string(v));
        // zero_fill is set before emit for this fill line.
        zero_fill = true;
        emit(nullptr, static_cast<std::uint64_t>(v));
    } else if (name == ".align") {
        if (!single_expression(t, pos, v) || !number_expected(name)) return;
        // v & (v - 1) clears the lowest set bit, so it is zero only for powers of two: 8 & 7 is 0,
        // but 12 & 11 is 8.
        if (v <= 0 || (v & (v - 1)) != 0 || v > std::int64_t{boot_image_limit})
            return error("alignment must be a power of two: " + std::to_string(v));
        std::uint64_t a = static_cast<std::uint64_t>(v);
        // For here 13 and alignment 8 this gives (8 - 5) % 8 = 3, reaching 16; for here 16 the
        // outer % turns 8 into 0.
        std::uint64_t padding = (a - here % a) % a;
        zero_fill = true;
        if (padding) emit(nullptr, padding);
    } else if (name == ".org") {
        if (!single_expression(t, pos, v)) return;
        // .org only moves forward, and it sets here without emitting any bytes.
        if (v < 0 || static_cast<std::uint64_t>(v) < here)
            return error("'.org' cannot move back from " + hex(here) + " to " + hex(static_cast<std::uint64_t>(v)));
        here = static_cast<std::uint64_t>(v);
    } else if (name == ".equ") {
        // A name, a comma and at least one more token are needed; a name starting with '.' is
        // refused because that spelling is a directive.
        if (pos + 2 >= t.size() || t[pos].kind != TokenKind::identifier || t[pos].text[0] == '.' ||
            !is_punct(t[pos + 1], ","))
            return error("'.equ' needs a name and a value");
        std::vector<std::string> uses;
        // While recording points at uses, the names the value refers to are collected for
        // check_constant_cycles; it is cleared at once so that later expressions are not recorded.
        recording = &uses;
        bool valued = single_expression(t, pos + 2, v);
        recording = nullptr;
        if (valued && define(t[pos].text, v)) {
            // Both maps use the qualified name, and the site is the one the cycle message reports.
            constants[qualify(t[pos].text)] = {site(), std::move(uses)};
            relocations[qualify(t[pos].text)] = last_relocation;
        }
    } else if (name == ".pool") {
        if (end_of_line(t, pos)) place_pool();
    } else if (name == ".include") {
        if (pos >= t.size() || t[pos].kind != TokenKind::string) return error("'.include' needs a file name in quotes");
        if (end_of_line(t, pos + 1)) include(t[pos].text);
    } else if (name == ".endm" || name == ".endr") {
        error("'" + name + "' without its opening directive");
    } else {
        error("unknown directive '" + name + "'");
    }
}

void Pass::include(const std::string& name) {
    std::string path = resolve_include(name, current->file, options.include_dirs);
    std::string identity = file_identity(path);
    // include_stack holds the chain of files being included, compared by file_identity, so A
    // including B including A is refused.
    if (std::find(include_stack.begin(), include_stack.end(), identity) != include_stack.end())
        return error("'" + name + "' includes itself");
    const Lines* lines = cache.load(path);
    // What a missing file would have defined would only bury this message.
    if (!lines) return fatal_error("cannot read '" + name + "': " + cache.failures[path]);
    include_stack.push_back(identity);
    // run moves current through the included lines; restoring it keeps later messages on the
    // including line. Popping the stack lets the same file be included again later, outside
    // itself.
    const SourceLine* saved = current;
    run(*lines);
    current = saved;
    include_stack.pop_back();
}
