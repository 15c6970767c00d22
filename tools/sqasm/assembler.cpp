#include "tools/sqasm/assembler.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/memory_map.h"
#include "tools/sqasm/expression.h"
#include "tools/sqasm/lexer.h"
#include "tools/sqasm/predefined.h"

namespace {

constexpr int max_passes = 16;
constexpr int max_nesting = 64;                  // includes, macro calls and .rept blocks inside one another
constexpr off_t max_source_bytes = off_t{64} << 20;
constexpr std::int64_t max_rept = 1'000'000;
constexpr std::size_t max_errors = 100;

struct SourceLine {
    std::vector<Token> tokens;
    std::string text;
    std::string file;
    int line = 0;
    std::string lex_error;
};

using Lines = std::vector<SourceLine>;

struct Macro {
    std::vector<std::string> params;
    Lines body;
};

struct Call {
    std::string macro;
    std::string file;
    int line;
};

struct ListedLine {
    std::uint64_t address;
    std::uint64_t size;
    int depth;  // macro expansion depth
    std::string text;
};

// Files read once per assembly, whatever the number of passes.
struct FileCache {
    std::map<std::string, Lines> files;
    std::map<std::string, std::string> failures;
};

Lines lex_text(const std::string& text, const std::string& name) {
    Lines lines;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        LexedLine lexed = lex_line(line);
        lines.push_back({std::move(lexed.tokens), line, name, ++number, std::move(lexed.error)});
        start = end + 1;
    }
    return lines;
}

bool read_whole_file(const std::string& path, std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    // A device or a pipe may never end: only regular files of a sane size.
    struct stat status;
    if (fstat(fileno(f), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > max_source_bytes) {
        std::fclose(f);
        error = S_ISREG(status.st_mode) ? "file too large" : "not a regular file";
        return false;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) error = "read error";
    return !failed;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool is_file(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

struct Pass {
    const AssemblyOptions& options;
    FileCache& cache;
    const std::map<std::string, std::int64_t>& previous;
    std::map<std::string, std::int64_t> symbols;
    std::map<std::string, Macro> macros;
    std::vector<std::uint8_t> image;
    std::uint64_t here = 0;
    std::string scope;  // the last global label: what "@name" belongs to
    std::vector<std::string> errors;
    std::vector<std::string> include_stack;
    std::vector<Call> calls;
    int nesting = 0;
    int expansions = 0;
    std::uint64_t lines_seen = 0;
    bool stopped = false;
    std::vector<std::int64_t> pool;  // constants waiting for the next pool, in order of first use
    int pool_number = 0;
    std::vector<ListedLine> listed;
    const SourceLine* current = nullptr;

    Pass(const AssemblyOptions& o, FileCache& c, const std::map<std::string, std::int64_t>& p)
        : options(o), cache(c), previous(p) {}

    void error(const std::string& message) {
        if (errors.size() >= max_errors) return;
        std::string where = current ? current->file + ":" + std::to_string(current->line) : "";
        if (!calls.empty()) {
            std::string site = calls.front().file + ":" + std::to_string(calls.front().line);
            errors.push_back(site + ": " + message + " (in macro '" + calls.back().macro + "', " + where + ")");
        } else {
            errors.push_back(where + ": " + message);
        }
    }

    std::string qualify(const std::string& name) const { return name[0] == '@' ? scope + name : name; }

    std::int64_t lookup(const std::string& name) {
        if (const PredefinedValue* v = find_predefined_value(name)) return v->value;
        std::string full = qualify(name);
        auto found = symbols.find(full);
        if (found != symbols.end()) return found->second;
        auto before = previous.find(full);
        if (before != previous.end()) return before->second;
        error("unknown label '" + name + "'");
        return 0;
    }

    bool define(const std::string& name, std::int64_t value) {
        if (find_predefined_value(name) || find_predefined_function(name)) {
            error("'" + name + "' is a predefined name");
            return false;
        }
        if (!symbols.emplace(qualify(name), value).second) {
            error("redefinition of '" + name + "'");
            return false;
        }
        return true;
    }

    ExpressionContext context() {
        return ExpressionContext{[this](const std::string& name) { return lookup(name); },
                                 static_cast<std::int64_t>(here)};
    }

    bool expression(const std::vector<Token>& t, std::size_t& pos, std::int64_t& value) {
        std::string message;
        if (evaluate_expression(t, pos, context(), value, message)) return true;
        error(message);
        return false;
    }

    // An expression or "=expr", a word of the constant pool holding its value.
    bool operand(const std::vector<Token>& t, std::size_t& pos, std::int64_t& value) {
        if (pos < t.size() && is_punct(t[pos], "=")) {
            std::int64_t constant;
            if (!expression(t, ++pos, constant)) return false;
            if (std::find(pool.begin(), pool.end(), constant) == pool.end()) pool.push_back(constant);
            value = lookup_pool(constant);
            return true;
        }
        return expression(t, pos, value);
    }

    std::string pool_name(std::int64_t constant) const {
        std::string name = std::to_string(pool_number);
        name.insert(name.begin(), '=');
        return name + ":" + std::to_string(constant);
    }

    std::int64_t lookup_pool(std::int64_t constant) {
        auto before = previous.find(pool_name(constant));
        if (before != previous.end()) return before->second;
        error("constant pool not placed yet");  // only an early pass gets here
        return 0;
    }

    void place_pool() {
        for (std::int64_t constant : pool) {
            symbols[pool_name(constant)] = static_cast<std::int64_t>(here);
            emit_word(constant);
        }
        pool.clear();
        ++pool_number;
    }

    bool emit(const std::uint8_t* bytes, std::uint64_t n) {
        if (here > boot_image_limit || n > boot_image_limit - here) {
            error("image larger than " + hex(boot_image_limit) + " bytes");
            return false;
        }
        if (image.size() < here + n) image.resize(here + n);
        if (bytes) std::memcpy(image.data() + here, bytes, n);
        here += n;
        return true;
    }

    void emit_word(std::int64_t value) {
        std::uint8_t bytes[8];
        auto v = static_cast<std::uint64_t>(value);
        for (int i = 7; i >= 0; --i, v >>= 8) bytes[i] = static_cast<std::uint8_t>(v);
        emit(bytes, 8);
    }

    // Splits "a, b, c" (from pos to the end) at the commas outside parentheses.
    bool split_arguments(const std::vector<Token>& t, std::size_t pos, std::vector<std::vector<Token>>& out) {
        if (pos >= t.size()) return true;
        out.emplace_back();
        int depth = 0;
        for (; pos < t.size(); ++pos) {
            if (is_punct(t[pos], "(")) ++depth;
            if (is_punct(t[pos], ")")) --depth;
            if (depth == 0 && is_punct(t[pos], ",")) {
                if (out.back().empty()) return error("empty argument"), false;
                out.emplace_back();
                continue;
            }
            out.back().push_back(t[pos]);
        }
        if (out.back().empty()) return error("empty argument"), false;
        return true;
    }

    // Lines from lines[i] up to the line that closes the block (".endm" or
    // ".endr"); i is left on that line.
    bool collect_block(const Lines& lines, std::size_t& i, const char* open, const char* close, Lines& body) {
        int depth = 1;
        std::size_t start = i;
        for (++i; i < lines.size(); ++i) {
            const std::vector<Token>& t = lines[i].tokens;
            if (!t.empty() && t[0].kind == TokenKind::identifier) {
                if (t[0].text == open) ++depth;
                if (t[0].text == close && --depth == 0) return true;
            }
            body.push_back(lines[i]);
        }
        current = &lines[start];
        error(std::string("'") + open + "' without '" + close + "'");
        return false;
    }

    void run(const Lines& lines) {
        if (++nesting > max_nesting) {
            error("nesting too deep (includes, macros and .rept blocks)");
            --nesting;
            return;
        }
        for (std::size_t i = 0; i < lines.size() && !stopped; ++i) {
            current = &lines[i];
            if (!count_expanded_line()) break;
            const std::vector<Token>& t = lines[i].tokens;
            if (!lines[i].lex_error.empty()) {
                error(lines[i].lex_error);
                continue;
            }
            if (!t.empty() && t[0].kind == TokenKind::identifier && t[0].text == ".macro") {
                Lines body;
                const SourceLine& head = lines[i];
                if (!collect_block(lines, i, ".macro", ".endm", body)) return --nesting, void();
                current = &head;
                define_macro(t, std::move(body));
                continue;
            }
            if (!t.empty() && t[0].kind == TokenKind::identifier && t[0].text == ".rept") {
                Lines body;
                const SourceLine& head = lines[i];
                if (!collect_block(lines, i, ".rept", ".endr", body)) return --nesting, void();
                current = &head;
                repeat(t, body);
                continue;
            }
            line(lines[i]);
        }
        --nesting;
    }

    void line(const SourceLine& source) {
        const std::vector<Token>& t = source.tokens;
        std::uint64_t start = here;
        std::size_t listed_at = listed.size();
        // Comments and blank lines of included files (the library's) would
        // bury the program in the listing.
        bool listed_here = options.listing && (!t.empty() || include_stack.size() == 1);
        if (listed_here) listed.push_back({start, 0, static_cast<int>(calls.size()), source.text});
        std::size_t pos = 0;
        while (pos + 1 < t.size() && t[pos].kind == TokenKind::identifier && t[pos].text[0] != '.' &&
               is_punct(t[pos + 1], ":")) {
            const std::string& name = t[pos].text;
            if (name[0] != '@' && calls.empty()) scope = name;
            define(name, static_cast<std::int64_t>(here));
            pos += 2;
        }
        if (pos < t.size()) statement(t, pos);
        // A macro call lists its expansion line by line, not its bytes.
        if (listed_here && listed.size() == listed_at + 1) listed[listed_at].size = here - start;
    }

    void statement(const std::vector<Token>& t, std::size_t pos) {
        const Token& head = t[pos];
        if (head.kind != TokenKind::identifier) return error("instruction expected, found '" + head.text + "'");
        const std::string& name = head.text;
        if (name == "subleq") return subleq(t, pos + 1);
        if (name[0] == '.') return directive(t, pos);
        auto macro = macros.find(name);
        if (macro != macros.end()) return expand(name, macro->second, t, pos + 1);
        error("unknown instruction or macro '" + name + "'");
    }

    bool end_of_line(const std::vector<Token>& t, std::size_t pos) {
        if (pos == t.size()) return true;
        error("unexpected '" + t[pos].text + "'");
        return false;
    }

    void subleq(const std::vector<Token>& t, std::size_t pos) {
        std::vector<std::vector<Token>> args;
        if (!split_arguments(t, pos, args)) return;
        if (args.size() < 2 || args.size() > 3) return error("'subleq' takes 2 or 3 operands");
        std::int64_t operands[3] = {0, 0, static_cast<std::int64_t>(here + 24)};
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::size_t p = 0;
            if (!operand(args[i], p, operands[i]) || !end_of_line(args[i], p)) return;
        }
        for (std::int64_t v : operands) emit_word(v);
    }

    // A list of comma-separated items, each handled by `item`.
    template <class Item>
    void each_item(const std::vector<Token>& t, std::size_t pos, Item item) {
        if (pos == t.size()) return error("'" + t[pos - 1].text + "' needs an operand");
        while (true) {
            if (!item(pos)) return;
            if (pos == t.size()) return;
            if (!is_punct(t[pos], ",")) return error("unexpected '" + t[pos].text + "'");
            ++pos;
        }
    }

    bool single_expression(const std::vector<Token>& t, std::size_t pos, std::int64_t& value) {
        if (pos == t.size()) return error("'" + t[pos - 1].text + "' needs an operand"), false;
        return expression(t, pos, value) && end_of_line(t, pos);
    }

    void directive(const std::vector<Token>& t, std::size_t pos) {
        const std::string& name = t[pos].text;
        ++pos;
        std::int64_t v;
        if (name == ".word") {
            each_item(t, pos, [&](std::size_t& p) {
                if (!operand(t, p, v)) return false;
                emit_word(v);
                return true;
            });
        } else if (name == ".byte") {
            each_item(t, pos, [&](std::size_t& p) {
                if (!expression(t, p, v)) return false;
                if (v < -128 || v > 255) return error("byte out of range: " + std::to_string(v)), false;
                auto b = static_cast<std::uint8_t>(v);
                return emit(&b, 1);
            });
        } else if (name == ".ascii" || name == ".asciz") {
            each_item(t, pos, [&](std::size_t& p) {
                if (t[p].kind != TokenKind::string) return error("string expected"), false;
                const std::string& s = t[p++].text;
                if (!emit(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())) return false;
                std::uint8_t nul = 0;
                return name == ".ascii" || emit(&nul, 1);
            });
        } else if (name == ".space") {
            if (!single_expression(t, pos, v)) return;
            if (v < 0) return error("negative size: " + std::to_string(v));
            emit(nullptr, static_cast<std::uint64_t>(v));
        } else if (name == ".align") {
            if (!single_expression(t, pos, v)) return;
            if (v <= 0 || (v & (v - 1)) != 0 || v > std::int64_t{boot_image_limit})
                return error("alignment must be a power of two: " + std::to_string(v));
            std::uint64_t a = static_cast<std::uint64_t>(v);
            std::uint64_t padding = (a - here % a) % a;
            if (padding) emit(nullptr, padding);
        } else if (name == ".org") {
            if (!single_expression(t, pos, v)) return;
            if (v < 0 || static_cast<std::uint64_t>(v) < here)
                return error("'.org' cannot move back from " + hex(here) + " to " + hex(static_cast<std::uint64_t>(v)));
            here = static_cast<std::uint64_t>(v);
        } else if (name == ".equ") {
            if (pos + 2 >= t.size() || t[pos].kind != TokenKind::identifier || t[pos].text[0] == '.' ||
                !is_punct(t[pos + 1], ","))
                return error("'.equ' needs a name and a value");
            if (single_expression(t, pos + 2, v)) define(t[pos].text, v);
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

    void define_macro(const std::vector<Token>& t, Lines body) {
        if (!calls.empty()) return error("'.macro' inside a macro");
        if (t.size() < 2 || t[1].kind != TokenKind::identifier || t[1].text[0] == '.' || t[1].text[0] == '@')
            return error("'.macro' needs a name");
        const std::string& name = t[1].text;
        if (name == "subleq" || find_predefined_value(name) || find_predefined_function(name))
            return error("'" + name + "' is a predefined name");
        Macro macro;
        macro.body = std::move(body);
        std::vector<std::vector<Token>> params;
        if (!split_arguments(t, 2, params)) return;
        for (const auto& p : params) {
            if (p.size() != 1 || p[0].kind != TokenKind::identifier || p[0].text[0] == '.' || p[0].text[0] == '@')
                return error("bad parameter name in macro '" + name + "'");
            if (std::find(macro.params.begin(), macro.params.end(), p[0].text) != macro.params.end())
                return error("parameter '" + p[0].text + "' repeated in macro '" + name + "'");
            macro.params.push_back(p[0].text);
        }
        if (!macros.emplace(name, std::move(macro)).second) error("redefinition of macro '" + name + "'");
    }

    void expand(const std::string& name, const Macro& macro, const std::vector<Token>& t, std::size_t pos) {
        for (const Call& c : calls)
            if (c.macro == name) return error("macro '" + name + "' calls itself");
        std::vector<std::vector<Token>> args;
        if (!split_arguments(t, pos, args)) return;
        if (args.size() != macro.params.size())
            return error("macro '" + name + "' takes " + std::to_string(macro.params.size()) + " argument" +
                         (macro.params.size() == 1 ? "" : "s") + ", got " + std::to_string(args.size()));
        // The caller's local labels belong to the caller's scope, and an
        // argument of several tokens keeps its meaning inside an expression
        // (a pooled "=expr" stays whole, as it only stands as an operand).
        for (auto& arg : args) {
            for (Token& token : arg)
                if (token.kind == TokenKind::identifier && token.text[0] == '@') token.text = scope + token.text;
            if (arg.size() > 1 && !is_punct(arg[0], "=")) {
                arg.insert(arg.begin(), Token{TokenKind::punct, "("});
                arg.push_back(Token{TokenKind::punct, ")"});
            }
        }
        Lines body = macro.body;
        for (SourceLine& l : body) {
            std::vector<Token> out;
            for (const Token& token : l.tokens) {
                auto p = token.kind == TokenKind::identifier
                             ? std::find(macro.params.begin(), macro.params.end(), token.text)
                             : macro.params.end();
                if (p == macro.params.end()) out.push_back(token);
                else out.insert(out.end(), args[p - macro.params.begin()].begin(), args[p - macro.params.begin()].end());
            }
            l.tokens = std::move(out);
        }
        std::string saved_scope = scope;
        scope = name + "~" + std::to_string(++expansions);
        calls.push_back({name, current->file, current->line});
        run(body);
        calls.pop_back();
        scope = saved_scope;
    }

    void repeat(const std::vector<Token>& t, const Lines& body) {
        std::int64_t count;
        if (!single_expression(t, 1, count)) return;
        if (count < 0 || count > max_rept)
            return error("'.rept' count out of range: " + std::to_string(count));
        // Each repetition counts as a line, so that nested repetitions of
        // empty bodies cannot run on for ever.
        for (std::int64_t k = 0; k < count && !stopped && count_expanded_line(); ++k) run(body);
    }

    bool count_expanded_line() {
        if (++lines_seen <= options.max_expanded_lines) return true;
        error("too many lines after expansion");
        stopped = true;
        return false;
    }

    void include(const std::string& name) {
        std::vector<std::string> candidates;
        if (!name.empty() && name[0] == '/') {
            candidates.push_back(name);
        } else {
            candidates.push_back(directory_of(current->file) + name);
            for (const std::string& dir : options.include_dirs) candidates.push_back(dir + "/" + name);
            candidates.push_back(std::string(standard_library_dir()) + "/" + name);
        }
        std::string path = candidates.front();
        for (const std::string& c : candidates)
            if (is_file(c)) {
                path = c;
                break;
            }
        char* resolved = realpath(path.c_str(), nullptr);
        std::string identity = resolved ? resolved : path;
        std::free(resolved);
        if (std::find(include_stack.begin(), include_stack.end(), identity) != include_stack.end())
            return error("'" + name + "' includes itself");
        const Lines* lines = load(path);
        if (!lines) return error("cannot read '" + name + "': " + cache.failures[path]);
        include_stack.push_back(identity);
        const SourceLine* saved = current;
        run(*lines);
        current = saved;
        include_stack.pop_back();
    }

    const Lines* load(const std::string& path) {
        auto found = cache.files.find(path);
        if (found != cache.files.end()) return &found->second;
        if (cache.failures.count(path)) return nullptr;
        std::string text, failure;
        if (!read_whole_file(path, text, failure)) {
            cache.failures[path] = failure;
            return nullptr;
        }
        return &cache.files.emplace(path, lex_text(text, path)).first->second;
    }
};

bool user_symbol(const std::string& name) { return name[0] != '=' && name.find('~') == std::string::npos; }

std::string format_listing(const std::vector<ListedLine>& listed, const std::vector<std::uint8_t>& image) {
    std::string out;
    char text[64];
    for (const ListedLine& l : listed) {
        std::snprintf(text, sizeof text, "%08llX ", static_cast<unsigned long long>(l.address));
        out += text;
        std::string bytes;
        for (std::uint64_t i = 0; i < l.size && i < 24; ++i) {
            if (i % 8 == 0) bytes += ' ';
            std::snprintf(text, sizeof text, "%02X", image[l.address + i]);
            bytes += text;
        }
        if (l.size > 24) bytes += " ...";
        bytes.resize(std::max<std::size_t>(bytes.size(), 51), ' ');
        out += bytes + "  " + std::string(static_cast<std::size_t>(l.depth), '+') + l.text + "\n";
    }
    return out;
}

Assembly assemble(const Lines& top, const std::string& top_identity, FileCache& cache,
                  const AssemblyOptions& options) {
    std::map<std::string, std::int64_t> previous;
    Assembly result;
    for (int n = 1;; ++n) {
        Pass pass(options, cache, previous);
        pass.include_stack.push_back(top_identity);
        pass.run(top);
        pass.current = top.empty() ? nullptr : &top.back();
        if (!pass.pool.empty()) pass.place_pool();
        bool settled = pass.symbols == previous;
        if (settled || n == max_passes) {
            if (!settled) pass.error("addresses do not settle");
            result.errors = std::move(pass.errors);
            result.ok = result.errors.empty();
            if (!result.ok) return result;
            result.image = std::move(pass.image);
            for (const auto& [name, value] : pass.symbols)
                if (user_symbol(name)) result.symbols.push_back({name, value});
            std::stable_sort(result.symbols.begin(), result.symbols.end(),
                             [](const AssembledSymbol& a, const AssembledSymbol& b) { return a.value < b.value; });
            if (options.listing) result.listing = format_listing(pass.listed, result.image);
            return result;
        }
        previous = std::move(pass.symbols);
    }
}

}  // namespace

const char* standard_library_dir() { return SQASM_LIBRARY_DIR; }

Assembly assemble_file(const std::string& path, const AssemblyOptions& options) {
    std::string text, failure;
    if (!read_whole_file(path, text, failure)) {
        Assembly result;
        result.errors.push_back(path + ": cannot read: " + failure);
        return result;
    }
    FileCache cache;
    char* resolved = realpath(path.c_str(), nullptr);
    std::string identity = resolved ? resolved : path;
    std::free(resolved);
    return assemble(lex_text(text, path), identity, cache, options);
}

Assembly assemble_source(const std::string& text, const std::string& name, const AssemblyOptions& options) {
    FileCache cache;
    return assemble(lex_text(text, name), name, cache, options);
}

std::string format_symbols(const Assembly& assembly) {
    std::string out;
    char text[32];
    for (const AssembledSymbol& s : assembly.symbols) {
        std::snprintf(text, sizeof text, "%016llX ", static_cast<unsigned long long>(s.value));
        out += text + s.name + "\n";
    }
    return out;
}
