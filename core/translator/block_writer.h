// Emitting host code: the fixed routines at the start of a cache, and the
// blocks of a group.
#pragma once

#include <cstdint>

#include "core/translator/internals.h"

namespace translator_detail {

// One operand word of a block: baked (its value is a constant of the code)
// or read from guest memory each time the block runs.
struct Operand {
    bool baked;
    std::uint64_t value;  // as read at translation time
    std::uint32_t address() const { return static_cast<std::uint32_t>(value) & mask; }
};

// The six operand words of the half pass at a PC: A, B, C at P, then at
// P + 24.
struct Plan {
    Operand words[6];
};

// Writes the enter, exit, miss, hit and look-up routines at the start of the
// code. False when they do not fit.
bool emit_routines(TranslationCache& c);

// Writes the blocks of a group at the end of the used code, in the order
// given (each falls through into the next where execution continues there),
// and sets entries[i] to the executable address of block i. False when the
// code cannot be written.
bool write_group(TranslationCache& c, BlockEntry* const* slots, const Plan* plans, int count,
                 const void** entries);

}  // namespace translator_detail
