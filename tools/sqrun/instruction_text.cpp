/*
 * Turns executed steps and stored instructions into one line of text each, naming every address
 * through the symbol table after masking it to guest memory, so a value with high bits set still
 * names a guest word.
 */
#include "tools/sqrun/instruction_text.h"

#include <cinttypes>
#include <cstdio>

namespace {

std::string name(const SymbolTable& symbols, std::uint64_t address) {
    return describe_address(symbols, address & guest_address_mask);
}

}  // namespace

std::string describe_step(const SymbolTable& symbols, int core, const Executed& e) {
    char values[96];
    std::snprintf(values, sizeof values, "; B: %" PRId64 " -> %" PRId64 "; %s", e.before, e.after,
                  e.branched ? "taken" : "not taken");
    return "core " + std::to_string(core) + " at " + name(symbols, e.pc) + ": A=" + name(symbols, e.a) +
           " B=" + name(symbols, e.b) + " C=" + name(symbols, e.c) + values;
}

std::string describe_instruction(const SymbolTable& symbols, guest_addr at, bool narrow) {
    auto operand = [&](guest_addr word) {
        // The operand's address is masked before the read, and in a narrow build only the low 32
        // bits of the stored value are named.
        auto value = static_cast<std::uint64_t>(read_guest_word(word & guest_address_mask));
        return name(symbols, narrow ? value & 0xFFFFFFFF : value);
    };
    // An instruction is three consecutive 8-byte operand words, A, B and C, at at, at+8 and at+16.
    return name(symbols, at) + ": " + operand(at) + ", " + operand(at + 8) + ", " + operand(at + 16);
}
