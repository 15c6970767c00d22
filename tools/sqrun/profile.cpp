#include "tools/sqrun/profile.h"

#include <sys/mman.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr std::size_t counts_bytes = std::size_t{guest_memory_size / 8} * sizeof(std::uint64_t);

// The name a profile line gives an address: its symbol, or "(no symbol)"
// below the first one.
std::string owner_of(const SymbolTable& symbols, std::uint64_t address) {
    auto after = std::upper_bound(symbols.begin(), symbols.end(), address,
                                  [](std::uint64_t a, const GuestSymbol& s) { return a < s.value; });
    if (after == symbols.begin()) return "(no symbol)";
    std::string name = describe_address(symbols, std::prev(after)->value);
    return name;
}

}  // namespace

InstructionCounts::InstructionCounts() {
    void* p = mmap(nullptr, counts_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("sqrun: profile counts");
        std::exit(EXIT_FAILURE);
    }
    counts_ = static_cast<std::uint64_t*>(p);
}

InstructionCounts::~InstructionCounts() { munmap(counts_, counts_bytes); }

std::string format_profile(const InstructionCounts& counts, const SymbolTable& symbols, double seconds) {
    std::map<std::string, std::uint64_t> by_symbol;
    std::uint64_t total = 0;
    counts.for_each([&](guest_addr pc, std::uint64_t n) {
        by_symbol[owner_of(symbols, pc)] += n;
        total += n;
    });
    std::vector<std::pair<std::string, std::uint64_t>> rows(by_symbol.begin(), by_symbol.end());
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.second > y.second; });

    std::string text = "Flat profile (exact instruction counts, all cores):\n";
    char line[160];
    std::snprintf(line, sizeof line, "%8s %20s  %s\n", "%", "instructions", "symbol");
    text += line;
    for (const auto& [name, n] : rows) {
        std::snprintf(line, sizeof line, "%8.2f %20" PRIu64 "  ", total ? 100.0 * n / total : 0.0, n);
        text += line + name + "\n";
    }
    std::snprintf(line, sizeof line, "Total: %" PRIu64 " instructions in %.3f s\n", total, seconds);
    text += line;
    return text;
}
