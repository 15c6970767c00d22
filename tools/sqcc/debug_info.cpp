/*
 * Writes DebugInfo as line-oriented text, reads it back, and answers lookups by address, name and
 * file. Each record is a keyword followed by space-separated fields, with addresses in hex and the
 * name last so that it may contain spaces. parse_debug_info skips records it cannot read, drops
 * references to types or files that do not exist, and sorts lines and functions by address.
 * function_at, line_at and starts_line depend on that sorted order. A variable or saved record
 * attaches by entry address to a function record read earlier, which is why format_debug_info
 * writes them right after their function.
 */
#include "tools/sqcc/debug_info.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace {

// These arrays are indexed by enum value, so their order must follow DebugType::Kind,
// DebugVariable::Role and DebugPlace.
const char* const kind_names[] = {"void", "bool",   "char",  "int",   "float",   "double",
                                  "pointer", "array", "struct", "union", "function"};
const char* const role_names[] = {"global", "param", "local"};
const char* const place_names[] = {"word", "memory", "frame", "indirect"};

// Writes upper-case hex with no prefix; the parser reads it back with std::hex.
std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIX64, v);
    return text;
}

// Returns the index of word in names, or -1 when it is absent.
template <class T, std::size_t N>
int index_of(const char* const (&names)[N], const std::string& word) {
    for (std::size_t k = 0; k < N; ++k)
        if (word == names[k]) return static_cast<int>(k);
    return -1;
}

// The rest of the line after the fields read so far, without the one
// space that separates it.
std::string rest_of(std::istringstream& words) {
    std::string rest;
    std::getline(words, rest);
    // Only the one separating space is removed, so a name that itself begins with a space keeps
    // it.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return rest;
}

// -1 means no type and counts as valid; any other number must index info.types.
bool valid_type(const DebugInfo& info, int t) { return t >= -1 && t < static_cast<int>(info.types.size()); }

}  // namespace

std::string format_debug_info(const DebugInfo& info) {
    std::string out;
    // A record: its fields joined by spaces.
    auto record = [&](std::initializer_list<std::string> fields) {
        bool first = true;
        for (const std::string& f : fields) {
            if (!first) out += ' ';
            out += f;
            first = false;
        }
        out += '\n';
    };
    auto number = [](auto v) { return std::to_string(v); };
    if (!info.directory.empty()) record({"directory", info.directory});
    for (std::size_t k = 0; k < info.files.size(); ++k) record({"file", number(k), info.files[k]});
    for (std::size_t k = 0; k < info.types.size(); ++k) {
        const DebugType& t = info.types[k];
        // The type fields are: number, kind, size, unsigned, base, count, variadic and name.
        // Members and params follow as their own records, keyed by the type's number.
        record({"type", number(k), kind_names[t.kind], number(t.size), number(int{t.is_unsigned}), number(t.base),
                number(t.count), number(int{t.variadic}), t.name});
        for (const DebugType::Member& m : t.members)
            record({"member", number(k), number(m.type), number(m.offset), number(m.bit_offset), number(m.bit_width),
                    m.name});
        for (int p : t.params) record({"param", number(k), number(p)});
    }
    for (const DebugLine& l : info.lines) record({"line", hex(l.address), number(l.file), number(l.line)});
    auto variable = [&](const std::string& owner, const DebugVariable& v) {
        record({"variable", owner, role_names[v.role], place_names[static_cast<int>(v.place)], hex(v.address),
                number(v.type), number(v.first_line), number(v.last_line), v.name});
    };
    for (const DebugFunction& f : info.functions) {
        record({"function", hex(f.entry), hex(f.end), hex(f.body), hex(f.fp_word), number(f.file), number(f.line),
                number(f.last_line), number(f.type), f.name});
        for (const DebugVariable& v : f.variables) variable(hex(f.entry), v);
        for (const DebugFunction::Saved& s : f.saved) {
            // A saved record holds the function's entry, the back address, and then each saved
            // word's address, all in hex.
            out += "saved " + hex(f.entry);
            out += ' ';
            out += hex(s.back);
            for (std::uint64_t w : s.words) {
                out += ' ';
                out += hex(w);
            }
            out += '\n';
        }
    }
    // Globals use "-" as their owner.
    for (const DebugVariable& v : info.globals) variable("-", v);
    return out;
}

DebugInfo parse_debug_info(std::string_view text) {
    DebugInfo info;
    std::istringstream lines{std::string(text)};
    auto function_of = [&](std::uint64_t entry) -> DebugFunction* {
        for (DebugFunction& f : info.functions)
            if (f.entry == entry) return &f;
        return nullptr;
    };
    // Records are read one per line; unknown keywords and malformed records are ignored.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "directory") {
            info.directory = rest_of(words);
        } else if (kind == "file") {
            std::size_t n;
            // A file or type number must equal the next index. A duplicate or out-of-order record
            // is therefore skipped, and every number stays equal to its position.
            if (words >> n && n == info.files.size()) info.files.push_back(rest_of(words));
        } else if (kind == "type") {
            std::size_t n;
            std::string k;
            DebugType t;
            int is_unsigned, variadic;
            if (!(words >> n >> k >> t.size >> is_unsigned >> t.base >> t.count >> variadic) ||
                n != info.types.size() || index_of<const char*>(kind_names, k) < 0)
                continue;
            t.kind = static_cast<DebugType::Kind>(index_of<const char*>(kind_names, k));
            t.is_unsigned = is_unsigned != 0;
            t.variadic = variadic != 0;
            t.name = rest_of(words);
            info.types.push_back(std::move(t));
        } else if (kind == "member") {
            std::size_t n;
            DebugType::Member m;
            // Members and params attach only to a type already read; a record naming a later
            // number is dropped.
            if (!(words >> n >> m.type >> m.offset >> m.bit_offset >> m.bit_width) || n >= info.types.size()) continue;
            m.name = rest_of(words);
            info.types[n].members.push_back(std::move(m));
        } else if (kind == "param") {
            std::size_t n;
            int p;
            if (words >> n >> p && n < info.types.size()) info.types[n].params.push_back(p);
        } else if (kind == "line") {
            DebugLine l;
            // Stream format flags persist, so the stream is switched back to decimal for the file
            // and line fields.
            if (words >> std::hex >> l.address >> std::dec >> l.file >> l.line) info.lines.push_back(l);
        } else if (kind == "function") {
            DebugFunction f;
            if (!(words >> std::hex >> f.entry >> f.end >> f.body >> f.fp_word >> std::dec >> f.file >> f.line >>
                  f.last_line >> f.type))
                continue;
            f.name = rest_of(words);
            info.functions.push_back(std::move(f));
        } else if (kind == "variable") {
            std::string owner, role, place;
            DebugVariable v;
            if (!(words >> owner >> role >> place >> std::hex >> v.address >> std::dec >> v.type >> v.first_line >>
                  v.last_line) ||
                index_of<const char*>(role_names, role) < 0 || index_of<const char*>(place_names, place) < 0)
                continue;
            v.role = static_cast<DebugVariable::Role>(index_of<const char*>(role_names, role));
            v.place = static_cast<DebugPlace>(index_of<const char*>(place_names, place));
            v.name = rest_of(words);
            std::uint64_t entry;
            std::istringstream owner_words(owner);
            if (owner == "-") {
                info.globals.push_back(std::move(v));
            } else if (owner_words >> std::hex >> entry) {
                if (DebugFunction* f = function_of(entry)) f->variables.push_back(std::move(v));
            }
        } else if (kind == "saved") {
            std::uint64_t entry;
            DebugFunction::Saved s;
            if (!(words >> std::hex >> entry >> s.back)) continue;
            // The stream is still in hex from the line above, so the word addresses are read as
            // hex, which matches the writer.
            for (std::uint64_t w; words >> w;) s.words.push_back(w);
            if (DebugFunction* f = function_of(entry)) f->saved.push_back(std::move(s));
        }
    }
    // References that point nowhere are dropped, so readers can follow
    // every type number they find.
    for (DebugType& t : info.types) {
        if (!valid_type(info, t.base)) t.base = -1;
        // A member, param or variable with no type (-1) is removed entirely, while a type's base
        // or a function's type that points nowhere becomes -1.
        std::erase_if(t.members, [&](const DebugType::Member& m) { return m.type < 0 || !valid_type(info, m.type); });
        std::erase_if(t.params, [&](int p) { return p < 0 || !valid_type(info, p); });
    }
    auto bad_variable = [&](const DebugVariable& v) { return v.type < 0 || !valid_type(info, v.type); };
    std::erase_if(info.globals, bad_variable);
    for (DebugFunction& f : info.functions) {
        std::erase_if(f.variables, bad_variable);
        if (!valid_type(info, f.type)) f.type = -1;
    }
    // Line entries that name an unknown file are dropped.
    std::erase_if(info.lines, [&](const DebugLine& l) {
        return l.file < 0 || l.file >= static_cast<int>(info.files.size());
    });
    std::stable_sort(info.lines.begin(), info.lines.end(),
                     [](const DebugLine& a, const DebugLine& b) { return a.address < b.address; });
    std::stable_sort(info.functions.begin(), info.functions.end(),
                     [](const DebugFunction& a, const DebugFunction& b) { return a.entry < b.entry; });
    return info;
}

// Binary-searches the sorted functions for the last entry at or below pc, then checks that pc lies
// before its end. Example: functions at 0x100 (end 0x180) and 0x200; pc 0x190 finds the one at
// 0x100 and returns null, because 0x190 is not below 0x180.
const DebugFunction* DebugInfo::function_at(std::uint64_t pc) const {
    auto after = std::upper_bound(functions.begin(), functions.end(), pc,
                                  [](std::uint64_t a, const DebugFunction& f) { return a < f.entry; });
    if (after == functions.begin()) return nullptr;
    const DebugFunction& f = *std::prev(after);
    return pc < f.end ? &f : nullptr;
}

const DebugFunction* DebugInfo::function_named(std::string_view name) const {
    for (const DebugFunction& f : functions)
        if (f.name == name) return &f;
    return nullptr;
}

// Takes the last line entry at or below pc and accepts it only if it lies at or after the entry of
// pc's function. A pc in a function with no line entries therefore does not borrow the line of the
// function before it.
const DebugLine* DebugInfo::line_at(std::uint64_t pc) const {
    const DebugFunction* f = function_at(pc);
    if (!f) return nullptr;
    auto after = std::upper_bound(lines.begin(), lines.end(), pc,
                                  [](std::uint64_t a, const DebugLine& l) { return a < l.address; });
    if (after == lines.begin()) return nullptr;
    const DebugLine& l = *std::prev(after);
    return l.address >= f->entry ? &l : nullptr;
}

// True only when a line entry starts exactly at pc; lower_bound finds the first entry at or after
// pc.
bool DebugInfo::starts_line(std::uint64_t pc) const {
    auto at = std::lower_bound(lines.begin(), lines.end(), pc,
                               [](const DebugLine& l, std::uint64_t a) { return l.address < a; });
    return at != lines.end() && at->address == pc;
}

// An exact path match wins. Otherwise the first file whose path ends in name at a '/' boundary is
// returned, so "a.c" matches "src/a.c" but not "src/data.c".
int DebugInfo::file_named(std::string_view name) const {
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::string_view f = files[k];
        if (f == name) return static_cast<int>(k);
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::string_view f = files[k];
        if (f.size() > name.size() && f.ends_with(name) && f[f.size() - name.size() - 1] == '/')
            return static_cast<int>(k);
    }
    return -1;
}
