/*
 * Builds a SymbolTable from symbol file text or from an assembly's symbols, both stable-sorted by
 * value. describe_address binary-searches the table, so it relies on that order.
 */
#include "tools/sqrun/symbols.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// The stable sort keeps input order among equal values, and that order decides which name
// describe_address shows.
void sort_by_value(SymbolTable& symbols) {
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const GuestSymbol& a, const GuestSymbol& b) { return a.value < b.value; });
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

SymbolTable parse_symbol_file(std::string_view text) {
    SymbolTable symbols;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A kept line is 16 hex digits, one space and a name of at least one character, e.g.
        // "00000000000010a0 start" gives 0x10a0 and "start"; the name is everything after the
        // space, spaces included.
        if (line.size() < 18 || line[16] != ' ' || !std::all_of(line.begin(), line.begin() + 16, is_hex_digit))
            continue;
        // Sixteen hex digits already checked always fit in 64 bits.
        std::uint64_t value = std::stoull(std::string(line.substr(0, 16)), nullptr, 16);
        symbols.push_back({value, std::string(line.substr(17))});
    }
    sort_by_value(symbols);
    return symbols;
}

SymbolTable symbols_of(const Assembly& assembly) {
    SymbolTable symbols;
    for (const AssembledSymbol& s : assembly.symbols) symbols.push_back({static_cast<std::uint64_t>(s.value), s.name});
    sort_by_value(symbols);
    return symbols;
}

std::string describe_address(const SymbolTable& symbols, std::uint64_t address) {
    // after is the first symbol above address; at begin every symbol lies above it, or the table
    // is empty, and the hex form is used.
    auto after = std::upper_bound(symbols.begin(), symbols.end(), address,
                                  [](std::uint64_t a, const GuestSymbol& s) { return a < s.value; });
    char text[48];
    if (after == symbols.begin()) {
        std::snprintf(text, sizeof text, "0x%" PRIx64, address);
        return text;
    }
    // Of several symbols on one value, the first (as sorted) names it.
    const GuestSymbol& symbol = *std::lower_bound(symbols.begin(), after, std::prev(after)->value,
                                                  [](const GuestSymbol& s, std::uint64_t v) { return s.value < v; });
    if (symbol.value == address) return symbol.name;
    // With spin at 0x100 and work at 0x200, address 0x118 stops after at work, finds spin, and
    // prints the offset in decimal: "spin+24".
    std::snprintf(text, sizeof text, "+%" PRIu64, address - symbol.value);
    return symbol.name + text;
}
