/*
 * Builds a macro library's reference text in one pass over its lines. Each line is trimmed, and a
 * `.macro` body is skipped up to its `.endm`. Comment lines gather into a pending block. A
 * `.macro` line makes that block the new group's description. A dashed line flushes everything and
 * writes a section title, and a blank line writes the block as a note. Reference holds the output
 * and the open group, and each note or section first flushes the group, so signatures always sit
 * above their description.
 */
#include "tools/sqasm/macro_reference.h"

#include <vector>

namespace {

std::string trimmed(const std::string& s) {
    std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

struct Reference {
    std::string out;
    std::vector<std::string> signatures;  // of the group being collected
    std::vector<std::string> description;
    bool first_note = true;

    void close_group() {
        for (const std::string& s : signatures) out += "  " + s + "\n";
        for (const std::string& d : description) out += d.empty() ? "\n" : "      " + d + "\n";
        signatures.clear();
        description.clear();
    }

    void note(std::vector<std::string>& comment) {
        close_group();
        // Only the first note, the library's introduction, stays flush left. Later notes are
        // indented by two spaces, except their blank lines.
        for (const std::string& c : comment) out += (first_note || c.empty() ? "" : "  ") + c + "\n";
        out += "\n";
        first_note = false;
        comment.clear();
    }

    void section(const std::string& title) {
        close_group();
        // Adds a blank line before the title unless the output is empty or already ends in one.
        if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\n\n") != 0)) out += "\n";
        out += title + "\n";
    }
};

}  // namespace

std::string macro_reference(const std::string& library_text) {
    Reference r;
    std::vector<std::string> comment;  // the block just read
    bool in_macro = false;
    std::size_t start = 0;
    // The `<=` lets a last line without a newline still be read.
    while (start <= library_text.size()) {
        std::size_t end = library_text.find('\n', start);
        if (end == std::string::npos) end = library_text.size();
        std::string line = trimmed(library_text.substr(start, end - start));
        start = end + 1;
        if (in_macro) {
            // Comments inside a macro body never reach the reference.
            in_macro = !starts_with(line, ".endm");
        } else if (starts_with(line, ";")) {
            std::string text = trimmed(line.substr(1));
            std::size_t dashes = text.find_first_not_of('-');
            // Three or more leading dashes open a section: `"---- Title"` gives dashes 4 and title
            // `"Title"`. A comment of nothing but dashes gives npos and is kept as text.
            if (dashes >= 3 && dashes != std::string::npos) {
                if (!comment.empty()) r.note(comment);
                r.section(trimmed(text.substr(dashes)));
            } else {
                comment.push_back(text);
            }
        } else if (starts_with(line, ".macro")) {
            if (!comment.empty()) {
                r.close_group();
                r.description = std::move(comment);
                comment.clear();
            }
            // `substr(6)` drops `".macro"`, leaving the name and parameters as the signature.
            r.signatures.push_back(trimmed(line.substr(6)));
            in_macro = true;
        } else if (line.empty() && !comment.empty()) {
            r.note(comment);
        }
    }
    if (!comment.empty()) r.note(comment);
    r.close_group();
    return r.out;
}
