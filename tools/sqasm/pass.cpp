/*
 * Carries out one pass over source lines. `run` collects `.macro` and `.rept` blocks whole and
 * hands every other line to `line`. `line` defines the leading labels and passes the rest to
 * `statement`, which dispatches to `subleq`, directives or macro expansion. All of these lay bytes
 * through `emit`, which grows `image` and advances `here`. Names resolve first to predefined
 * values, then to this pass's symbols, then to the previous pass's table, which gives forward
 * references their values. A nesting depth and a count of expanded lines bound runaway input, and
 * the count sets `stopped` to end every active run.
 */
#include "tools/sqasm/pass.h"

#include <cstring>

#include "core/memory_map.h"
#include "tools/sqasm/predefined.h"

namespace {

constexpr int max_nesting = 64;  // includes, macro calls and .rept blocks inside one another

std::string listed_where(const SourceLine& source) {
    std::size_t slash = source.file.rfind('/');
    return source.file.substr(slash == std::string::npos ? 0 : slash + 1) + ":" + std::to_string(source.line);
}

bool opens(const std::vector<Token>& t, const char* directive) {
    return !t.empty() && t[0].kind == TokenKind::identifier && t[0].text == directive;
}

}  // namespace

void Pass::run(const Lines& lines) {
    // The depth is incremented before the check, so the early return decrements it again to keep
    // calls balanced.
    if (++nesting > max_nesting) {
        error("nesting too deep (includes, macros and .rept blocks)");
        --nesting;
        return;
    }
    // `stopped` is tested on every line, so a limit hit deep inside an expansion also ends each
    // enclosing run.
    for (std::size_t i = 0; i < lines.size() && !stopped; ++i) {
        current = &lines[i];
        if (!count_expanded_line()) break;
        const std::vector<Token>& t = lines[i].tokens;
        if (!lines[i].lex_error.empty()) {
            error(lines[i].lex_error);
            continue;
        }
        bool is_macro = opens(t, ".macro");
        if (is_macro || opens(t, ".rept")) {
            Lines body;
            const SourceLine& head = lines[i];
            // `collect_block` leaves `i` on the closing line, so the loop's `++i` resumes after
            // the block. An unclosed block ends this list.
            if (!collect_block(lines, i, is_macro ? ".macro" : ".rept", is_macro ? ".endm" : ".endr", body))
                break;
            current = &head;
            if (is_macro) define_macro(t, std::move(body));
            else repeat(t, body);
            continue;
        }
        line(lines[i]);
    }
    --nesting;
}

void Pass::line(const SourceLine& source) {
    const std::vector<Token>& t = source.tokens;
    std::uint64_t start = here;
    std::size_t listed_at = listed.size();
    // Comments and blank lines of included files (the library's) would
    // bury the program in the listing.
    bool listed_here = options.listing && (!t.empty() || include_stack.size() == 1);
    if (listed_here) listed.push_back({start, 0, static_cast<int>(calls.size()), listed_where(source), source.text});
    zero_fill = false;
    std::size_t pos = 0;
    // Any number of `"name:"` pairs may lead a line. For example, `"a: b: subleq x, y"` defines a
    // and b at one address. Names starting with `'.'` are never labels.
    while (pos + 1 < t.size() && t[pos].kind == TokenKind::identifier && t[pos].text[0] != '.' &&
           is_punct(t[pos + 1], ":")) {
        const std::string& name = t[pos].text;
        // Only a global label outside every macro call sets the scope that later @ names join.
        if (name[0] != '@' && calls.empty()) scope = name;
        define(name, static_cast<std::int64_t>(here));
        pos += 2;
    }
    if (pos < t.size()) statement(t, pos);
    // A macro call lists its expansion line by line, not its bytes.
    if (listed_here && listed.size() == listed_at + 1) {
        listed[listed_at].size = here - start;
        listed[listed_at].zero_fill = zero_fill;
    }
}

void Pass::statement(const std::vector<Token>& t, std::size_t pos) {
    const Token& head = t[pos];
    if (head.kind != TokenKind::identifier) return error("instruction expected, found '" + head.text + "'");
    const std::string& name = head.text;
    if (name == "subleq") return subleq(t, pos + 1);
    if (name[0] == '.') return directive(t, pos);
    auto macro = macros.find(name);
    if (macro != macros.end()) return expand(name, macro->second, t, pos + 1);
    unknown_name("instruction or macro", name);
}

void Pass::subleq(const std::vector<Token>& t, std::size_t pos) {
    Arguments args;
    if (!split_arguments(t, pos, args)) return;
    if (args.size() < 2 || args.size() > 3) return error("'subleq' takes 2 or 3 operands");
    // Without a third operand the jump goes to the next instruction, three 8-byte words on. At
    // 0x100 that gives 0x118.
    std::int64_t operands[3] = {0, 0, static_cast<std::int64_t>(here + 24)};
    std::int64_t relocations[3] = {0, 0, 1};  // the next instruction is an address
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::size_t p = 0;
        if (!operand(args[i], p, operands[i]) || !end_of_line(args[i], p)) return;
        relocations[i] = last_relocation;
    }
    laying_instruction = true;
    for (int i = 0; i < 3; ++i) emit_word(operands[i], relocations[i]);
    laying_instruction = false;
}

// `@loop` under scope main becomes `main@loop`. Other names are unchanged.
std::string Pass::qualify(const std::string& name) const { return name[0] == '@' ? scope + name : name; }

std::int64_t Pass::lookup(const std::string& name) {
    // Predefined values win and are never recorded, so they never appear among a `.equ`'s uses.
    if (const PredefinedValue* v = find_predefined_value(name)) return v->value;
    std::string full = qualify(name);
    if (recording) recording->push_back(full);
    auto found = symbols.find(full);
    if (found != symbols.end()) return found->second;
    auto before = previous.find(full);
    // A label not yet defined in this pass takes the previous pass's value, which is how forward
    // references resolve.
    if (before != previous.end()) return before->second;
    unknown_name("label", name);
    // An unknown name is reported and evaluates as 0, so assembly continues.
    return 0;
}

bool Pass::define(const std::string& name, std::int64_t value) {
    if (find_predefined_value(name) || find_predefined_function(name)) {
        error("'" + name + "' is a predefined name");
        return false;
    }
    // A second definition in one pass is an error and keeps the first value.
    if (!symbols.emplace(qualify(name), value).second) {
        error("redefinition of '" + name + "'");
        return false;
    }
    return true;
}

bool Pass::expression(const std::vector<Token>& t, std::size_t& pos, std::int64_t& value) {
    std::string message;
    ExpressionContext context{[this](const std::string& name) { return lookup(name); },
                              static_cast<std::int64_t>(here),
                              [this](const std::string& name) { return relocation_of(name); }};
    if (evaluate_expression(t, pos, context, value, message, &last_relocation)) return true;
    error(message);
    return false;
}

bool Pass::end_of_line(const std::vector<Token>& t, std::size_t pos) {
    if (pos == t.size()) return true;
    error("unexpected '" + t[pos].text + "'");
    return false;
}

// Splits "a, b, c" (from pos to the end) at the commas outside parentheses.
bool Pass::split_arguments(const std::vector<Token>& t, std::size_t pos, Arguments& out) {
    // No tokens gives zero arguments. `"a, (b, c)"` splits into `"a"` and `"(b, c)"`, since commas
    // inside parentheses do not split.
    if (pos >= t.size()) return true;
    out.emplace_back();
    int depth = 0;
    for (; pos < t.size(); ++pos) {
        if (is_punct(t[pos], "(")) ++depth;
        if (is_punct(t[pos], ")")) --depth;
        if (depth == 0 && is_punct(t[pos], ",")) {
            // A leading or doubled comma leaves an empty argument.
            if (out.back().empty()) return error("empty argument"), false;
            out.emplace_back();
            continue;
        }
        out.back().push_back(t[pos]);
    }
    if (out.back().empty()) return error("empty argument"), false;
    return true;
}

bool Pass::emit(const std::uint8_t* bytes, std::uint64_t n) {
    // Checking `here` first keeps `boot_image_limit - here` from wrapping, so the size test cannot
    // overflow.
    if (here > boot_image_limit || n > boot_image_limit - here) {
        error("image larger than " + hex(boot_image_limit) + " bytes");
        return false;
    }
    if (n > 0) check_first_bytes();
    if (image.size() < here + n) image.resize(here + n);
    // A null `bytes` reserves n bytes without copying. Bytes newly added by `resize` are zero.
    if (bytes) std::memcpy(image.data() + here, bytes, n);
    here += n;
    return true;
}

void Pass::emit_word(std::int64_t value, std::int64_t relocation) {
    if (options.relocatable) relocate_word(relocation);
    std::uint8_t bytes[8];
    auto v = static_cast<std::uint64_t>(value);
    // Big-endian: the last byte takes the low 8 bits first, so 0x0102 ends in the bytes 01 02.
    for (int i = 7; i >= 0; --i, v >>= 8) bytes[i] = static_cast<std::uint8_t>(v);
    emit(bytes, 8);
}

bool Pass::count_expanded_line() {
    // `lines_seen` counts across the whole pass, and `stopped` stays set once the limit is passed.
    if (++lines_seen <= options.max_expanded_lines) return true;
    error("too many lines after expansion");
    stopped = true;
    return false;
}
