/*
 * Builds the exact profile. InstructionCounts keeps one 64-bit counter for each eight-byte word of
 * guest memory in an anonymous mapping, and both formatters walk it through for_each.
 * format_profile folds the counts into the nearest symbol at or below each address.
 * format_line_profile folds them into (file, line) pairs found by DebugInfo::line_at. Both sort
 * their rows by count, most first, and print each row's share of the total.
 */
#include "tools/sqrun/profile.h"

#include <sys/mman.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// One uint64 counter per eight-byte word, so the mapping is guest_memory_size / 8 counters of 8
// bytes each.
constexpr std::size_t counts_bytes = std::size_t{guest_memory_size / 8} * sizeof(std::uint64_t);

// The name a profile line gives an address: its symbol (the part before
// '@'), or "(no symbol)" below the first one.
std::string owner_of(const SymbolTable& symbols, std::uint64_t address) {
    // The binary search needs the table sorted by value; upper_bound finds the first symbol above
    // the address, so the one before it is the nearest at or below (symbols at 0x100 and 0x200,
    // address 0x1F8: after is 0x200, the owner is 0x100).
    auto after = std::upper_bound(symbols.begin(), symbols.end(), address,
                                  [](std::uint64_t a, const GuestSymbol& s) { return a < s.value; });
    // Covers an empty table and addresses below the lowest symbol.
    if (after == symbols.begin()) return "(no symbol)";
    std::string name = describe_address(symbols, std::prev(after)->value);
    // With no '@', find gives npos and substr keeps the whole name.
    return name.substr(0, name.find('@'));
}

}  // namespace

InstructionCounts::InstructionCounts() {
    // An anonymous mapping starts zero-filled, which count relies on to spot an address's first
    // run; MAP_NORESERVE leaves untouched pages unbacked.
    void* p = mmap(nullptr, counts_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("sqrun: profile counts");
        // Without the counters there is no profile, so the run stops here.
        std::exit(EXIT_FAILURE);
    }
    counts_ = static_cast<std::uint64_t*>(p);
}

InstructionCounts::~InstructionCounts() { munmap(counts_, counts_bytes); }

std::string format_profile(const InstructionCounts& counts, const SymbolTable& symbols, double seconds) {
    std::map<std::string, std::uint64_t> by_symbol;
    std::uint64_t total = 0;
    counts.for_each([&](guest_addr pc, std::uint64_t n) {
        // Many addresses fold into one key, so owner_of runs once per counted address.
        by_symbol[owner_of(symbols, pc)] += n;
        total += n;
    });
    std::vector<std::pair<std::string, std::uint64_t>> rows(by_symbol.begin(), by_symbol.end());
    // The map gives rows in name order, and stable_sort keeps that order among equal counts.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.second > y.second; });

    std::string text = "Flat profile (exact instruction counts, all cores):\n";
    char line[160];
    std::snprintf(line, sizeof line, "%8s %20s  %s\n", "%", "instructions", "symbol");
    text += line;
    for (const auto& [name, n] : rows) {
        // The name is appended outside the 160-byte buffer so long names are never cut; the
        // zero-total guard avoids dividing by zero.
        std::snprintf(line, sizeof line, "%8.2f %20" PRIu64 "  ", total ? 100.0 * n / total : 0.0, n);
        text += line + name + "\n";
    }
    std::snprintf(line, sizeof line, "Total: %" PRIu64 " instructions in %.3f s\n", total, seconds);
    text += line;
    return text;
}

std::string format_line_profile(const InstructionCounts& counts, const DebugInfo& debug,
                                const std::function<std::string(int file, int line)>& source_text) {
    // By (file, line); (-1, 0) holds the addresses outside the lines.
    std::map<std::pair<int, int>, std::uint64_t> by_line;
    std::uint64_t total = 0;
    counts.for_each([&](guest_addr pc, std::uint64_t n) {
        const DebugLine* line = debug.line_at(pc);
        // Addresses without a line share the key (-1, 0), which sorts before every real file.
        by_line[line ? std::pair{line->file, line->line} : std::pair{-1, 0}] += n;
        total += n;
    });
    std::vector<std::pair<std::pair<int, int>, std::uint64_t>> rows(by_line.begin(), by_line.end());
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.second > y.second; });

    std::string text = "\nProfile by line (exact instruction counts, all cores):\n";
    char line[160];
    std::snprintf(line, sizeof line, "%8s %20s  %s\n", "%", "instructions", "line");
    text += line;
    for (const auto& [place, n] : rows) {
        // Same zero-total guard as the flat table; the casts keep the division in double.
        std::snprintf(line, sizeof line, "%8.2f %20" PRIu64 "  ", total ? 100.0 * static_cast<double>(n) / static_cast<double>(total) : 0.0, n);
        text += line;
        const auto [file, number] = place;
        if (file < 0) {
            text += "(no line)\n";
            continue;
        }
        const bool known = static_cast<std::size_t>(file) < debug.files.size();
        text += (known ? debug.files[static_cast<std::size_t>(file)] : "??") + ":" + std::to_string(number);
        std::string source = source_text(file, number);
        // Leading blanks are dropped; an empty or all-blank source line adds nothing after
        // file:line.
        const std::size_t start = source.find_first_not_of(" \t");
        if (start != std::string::npos) text += "  " + source.substr(start);
        text += "\n";
    }
    return text;
}
