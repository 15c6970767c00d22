/*
 * Collects a compilation's errors and warnings as they are made; sort_from reorders one unit's
 * tail into source order, and text renders them through format_diagnostic.
 */
#include "tools/sqcc/diagnostics.h"

#include <algorithm>

void CDiagnostics::error(const SourcePos& pos, const std::string& message) {
    // Every error is counted, even past the cap, so full() turns true at the 21st error while only
    // 20 are kept.
    if (++errors_ <= max_errors) all_.push_back({pos, true, message});
}

void CDiagnostics::warning(const SourcePos& pos, const std::string& message) {
    // Once full, warnings are dropped too.
    if (!full()) all_.push_back({pos, false, message});
}

void CDiagnostics::sort_from(std::size_t start, const std::vector<std::string>& file_order) {
    if (start >= all_.size()) return;
    auto rank = [&](const SourcePos& pos) {
        auto it = std::find(file_order.begin(), file_order.end(), pos.file);
        // A file not in file_order ranks after every listed one.
        return it - file_order.begin();
    };
    // Stable, so messages at one place keep the order they were made in.
    std::stable_sort(all_.begin() + static_cast<std::ptrdiff_t>(start), all_.end(),
                     [&](const CDiagnostic& a, const CDiagnostic& b) {
                         auto ra = rank(a.pos), rb = rank(b.pos);
                         if (ra != rb) return ra < rb;
                         return a.pos.line != b.pos.line ? a.pos.line < b.pos.line : a.pos.column < b.pos.column;
                     });
}

std::string CDiagnostics::text(const std::string& quiet_prefix) const {
    std::string out;
    for (const CDiagnostic& d : all_) {
        // Starts-with test; an empty prefix hides nothing, and errors always show.
        if (!d.is_error && !quiet_prefix.empty() && d.pos.file.rfind(quiet_prefix, 0) == 0) continue;
        out += format_diagnostic(d) + "\n";
    }
    if (full()) out += "sqcc: too many errors (the first " + std::to_string(max_errors) + " are shown); stopping\n";
    return out;
}

std::string format_diagnostic(const CDiagnostic& d) {
    std::string kind = d.is_error ? "error: " : "warning: ";
    if (d.pos.file.empty()) return "sqcc: " + kind + d.message;
    return d.pos.file + ":" + std::to_string(d.pos.line) + ":" + std::to_string(d.pos.column) + ": " + kind +
           d.message;
}
