// Messages: errors and warnings as "file:line: ...", where a line inside a
// macro is reported at the outermost call with the macro's own line added.
#include <cstdint>
#include <cstdio>

#include "guest/sqos/program_format.h"
#include "tools/sqasm/pass.h"

namespace {

// error() and the cycle check drop any error past this count, and unknown_name marks a message it
// could not store so the summary skips it; fatal errors and warnings have no cap.
constexpr std::size_t max_errors = 100;

// True when the line opens with one or more "name:" pairs and one of them is the name, or when it
// is ".equ name, ...". The loop stops at the first pair that is not an identifier followed by a
// colon, so "a: b: add" checks both a and b.
bool defines_label(const SourceLine& line, const std::string& name) {
    const std::vector<Token>& t = line.tokens;
    for (std::size_t i = 0; i + 1 < t.size() && t[i].kind == TokenKind::identifier && is_punct(t[i + 1], ":"); i += 2)
        if (t[i].text == name) return true;
    return t.size() > 2 && t[0].text == ".equ" && t[1].text == name;
}

// Checks every line for ".macro name", wherever the line stands.
bool defines_macro(const Lines& lines, const std::string& name) {
    for (const SourceLine& l : lines)
        if (l.tokens.size() > 1 && l.tokens[0].text == ".macro" && l.tokens[1].text == name) return true;
    return false;
}

// The library's scratch words (std_t0 .. std_t9 in std.sq) belong to its
// macros between one instruction and the next.
bool is_scratch_word(const std::string& name) {
    // The size test excludes a bare "std_t"; "std_t12" matches and "std_tx" does not.
    return name.size() > 5 && name.compare(0, 5, "std_t") == 0 &&
           name.find_first_not_of("0123456789", 5) == std::string::npos;
}

// Only the part after the last slash is compared, so a file named std.sq counts in any directory.
bool in_standard_library(const std::string& file) {
    std::size_t slash = file.rfind('/');
    return file.substr(slash == std::string::npos ? 0 : slash + 1) == "std.sq";
}

}  // namespace

// Upper-case hexadecimal with a 0x prefix, so 255 gives "0xFF"; 24 characters hold 16 digits, the
// prefix and the terminator.
std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// Inside a macro expansion this is the outermost call's line (calls.front()), not the line in the
// macro body; it is empty when no line is current.
std::string Pass::site() const {
    if (!calls.empty()) return calls.front().file + ":" + std::to_string(calls.front().line);
    return current ? current->file + ":" + std::to_string(current->line) : "";
}

// Names the innermost macro (calls.back()) together with the current line's own position in it; it
// dereferences current whenever calls is non-empty.
std::string Pass::macro_context() const {
    if (calls.empty()) return "";
    return " (in macro '" + calls.back().macro + "', " + current->file + ":" + std::to_string(current->line) + ")";
}

void Pass::error(const std::string& message) {
    if (errors.size() < max_errors) errors.push_back(site() + ": " + message + macro_context());
}

// A single fatal message is held, so a later one replaces an earlier one; stopped is set for the
// caller to test.
void Pass::fatal_error(const std::string& message) {
    fatal = site() + ": " + message + macro_context();
    stopped = true;
}

void Pass::warning(const std::string& message) { warnings.push_back(site() + ": warning: " + message + macro_context()); }

// Entries are keyed by the whole message, so one name reported as two kinds counts twice. The
// stored index is errors.size() before error() pushes, i.e. the slot the message will take; later
// uses only raise repeats.
void Pass::unknown_name(const std::string& kind, const std::string& name) {
    std::string message = "unknown " + kind + " '" + name + "'";
    auto [entry, first] = unknown.try_emplace(message, Unknown{errors.size()});
    if (!first) {
        ++entry->second.repeats;
        return;
    }
    // At the cap error() will not store the message, so SIZE_MAX marks the index as unusable.
    if (errors.size() >= max_errors) entry->second.error = SIZE_MAX;
    error(message);
}

// Gives the first macro in the map's iteration order whose body defines the label, or an empty
// string when there is none.
std::string Pass::macro_defining(const std::string& label) const {
    for (const auto& [name, macro] : macros)
        for (const SourceLine& l : macro.body)
            if (defines_label(l, label)) return name;
    return "";
}

void Pass::summarise_unknown_names() {
    const Lines* library = nullptr;
    for (const auto& [message, u] : unknown) {
        if (u.error == SIZE_MAX) continue;
        // Takes the name from between the quotes: for "unknown label 'loop'" it drops everything
        // up to the first quote, then the trailing quote, leaving "loop".
        std::string name = message.substr(message.find('\'') + 1);
        name.pop_back();
        std::string& line = errors[u.error];
        // A missing label may be defined in the body of a macro that is never expanded; any other
        // kind of name is looked up among the standard library's macros.
        if (message.rfind("unknown label", 0) == 0) {
            std::string macro = macro_defining(name);
            if (!macro.empty()) line += "; '" + name + "' is defined by macro '" + macro + "', which is never called";
        } else {
            // The library is loaded lazily, for the first name that is not a label.
            if (!library) library = cache.load(std::string(standard_library_dir()) + "/std.sq");
            if (library && defines_macro(*library, name)) line += "; it is a macro of the library: .include \"std.sq\"";
        }
        // One repeat gives "; 1 more use not listed", three give "; 3 more uses not listed".
        if (u.repeats) line += "; " + std::to_string(u.repeats) + " more use" + (u.repeats == 1 ? "" : "s") + " not listed";
    }
}

// Execution starts at address 0: its first bytes had better be an instruction.
void Pass::check_first_bytes() {
    // The flag is set before the checks, so each pass warns at most once.
    if (first_bytes_laid) return;
    first_bytes_laid = true;
    // A relocatable program may start elsewhere.
    if (options.relocatable && previous.count(program_entry_label)) return;
    // A nonzero here means the first bytes were laid out above address 0.
    if (here != 0) warning("execution starts at address 0, but nothing is laid out before " + hex(here));
    else if (!laying_instruction) warning("execution starts at address 0, which holds data, not an instruction");
}

void Pass::check_scratch_words(const std::string& macro, const Arguments& args) {
    // Files of the library itself are exempt. Each pair of call site and word is warned about
    // once, so a word passed twice on one call line warns once.
    if (in_standard_library(current->file)) return;
    for (const auto& arg : args)
        for (const Token& token : arg)
            if (token.kind == TokenKind::identifier && is_scratch_word(token.text) &&
                scratch_warned.insert(site() + " " + token.text).second)
                warning("the library's scratch word '" + token.text + "' passed to macro '" + macro +
                        "', which may use it itself");
}

void Pass::check_constant_cycles() {
    // Depth first through the uses (with a stack of its own: a chain of
    // constants may be long), each cycle reported at its first constant.
    enum Mark { unseen, on_path, done };
    std::map<std::string, Mark> marks;
    for (const auto& [root, unused] : constants) {
        if (marks[root] != unseen) continue;
        // Each path entry holds a pointer to a key of constants, which stays valid, and the index
        // of the next use to visit.
        std::vector<std::pair<const std::string*, std::size_t>> path{{&root, 0}};
        marks[root] = on_path;
        while (!path.empty()) {
            const std::string& name = *path.back().first;
            const std::vector<std::string>& uses = constants.at(name).uses;
            // Once every use has been visited, the constant is finished and the walk backs up to
            // its parent.
            if (path.back().second == uses.size()) {
                marks[name] = done;
                path.pop_back();
                continue;
            }
            // The index is advanced before descending, so the parent resumes after this use.
            const std::string& use = uses[path.back().second++];
            auto used = constants.find(use);
            // Names that are not constants, such as labels, have no uses to follow.
            if (used == constants.end()) continue;
            Mark& mark = marks[use];
            if (mark == unseen) {
                mark = on_path;
                path.push_back({&used->first, 0});
            } else if (mark == on_path) {
                std::size_t from = 0;
                while (*path[from].first != use) ++from;
                std::string cycle;
                for (std::size_t k = from; k < path.size(); ++k) cycle += *path[k].first + " -> ";
                if (errors.size() < max_errors)
                    errors.push_back(used->second.site + ": constant '" + use + "' is defined in terms of itself: " +
                                     cycle + use);
            }
        }
    }
}
