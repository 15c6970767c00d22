// Guest symbols for naming addresses: from a symbol file as `sqasm -s`
// writes it, or from an assembly made on the spot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sqasm/assembler.h"

struct GuestSymbol {
    std::uint64_t value;
    std::string name;
};

// Sorted by value (then as given); empty when nothing is known.
using SymbolTable = std::vector<GuestSymbol>;

// "XXXXXXXXXXXXXXXX name" lines; other lines are skipped.
SymbolTable parse_symbol_file(std::string_view text);
SymbolTable symbols_of(const Assembly& assembly);

// The address as "name+offset" (decimal bytes) after the nearest symbol at
// or below it, "name" on the symbol itself, or "0x..." without one.
std::string describe_address(const SymbolTable& symbols, std::uint64_t address);
