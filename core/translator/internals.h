// What the translator's files share: sizes, the table of blocks and the
// register conventions of generated code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/executor.h"
#include "core/guest_memory.h"
#include "core/translator/translator.h"

namespace translator_detail {

constexpr int table_bits = 18;
constexpr std::size_t table_slots = std::size_t{1} << table_bits;
constexpr std::size_t slot_limit = table_slots / 2;  // keeps probe chains short
constexpr int profile_bits = 18;
constexpr std::size_t profile_slots = std::size_t{1} << profile_bits;
// Words a cache may have marked between two flushes.
constexpr std::size_t marked_limit = std::size_t{1} << 20;
constexpr std::size_t routine_bytes = 512;
// Bound on one block's code (its longest form is about 400 bytes).
constexpr std::size_t max_block_bytes = 768;
// Blocks translated at once at most.
constexpr int group_limit = 32;
constexpr std::size_t page_bytes = 4096;
constexpr std::uint32_t mask = guest_address_mask;
constexpr int halves_per_burst = 2 * passes_per_burst;
// Counted runs of a PC before it is translated.
constexpr std::uint32_t translation_heat = 16;
// What a dropped block's first bytes become: mov r10, PC; jmp look-up.
constexpr std::size_t stub_bytes = 15;

enum SlotState : std::uint8_t { slot_free = 0, slot_taken = 1, slot_pending = 2 };

// How generated code leaves: the PC, and in the low half of `halves` the half
// passes left (0 when the burst is complete). A flag above them: a store of
// the block at pc was about to hit a baked word, or the log moved on after an
// operand load.
struct Exit {
    std::uint64_t pc;
    std::uint64_t halves;
};
constexpr std::uint64_t hit_first_flag = std::uint64_t{1} << 32;
constexpr std::uint64_t hit_fused_flag = std::uint64_t{1} << 33;
using EnterFn = Exit (*)(std::uint8_t* m, std::uint64_t halves, BlockEntry* table, const void* code,
                         const std::uint16_t* marks, std::uint64_t seen_writes);

// Register use inside generated code:
//   rbx  guest memory          ebp  half passes left in the burst
//   r12  block table           r13  map of baked words (the log count 64 bytes below)
//   r14  the log count caught up to
//   r10  a PC on its way to the look-up
// rax, rcx, rdx, rsi, r8, r9 and r11 are scratch.
constexpr int log_count_offset = -64;

inline std::size_t home_slot(std::uint64_t pc) { return (pc * 0x9E3779B97F4A7C15ull) >> (64 - table_bits); }

// The slot of pc, taken for it if it has none. Null when the table is full.
BlockEntry* slot_for(TranslationCache& c, std::uint64_t pc);
// The slot of pc if it has one.
BlockEntry* existing_slot(TranslationCache& c, std::uint64_t pc);
inline bool has_block(const TranslationCache& c, const BlockEntry* slot) { return slot && slot->code != c.miss; }

// The profile entry of pc (whatever PC it holds now).
inline PcProfile& profile_of(TranslationCache& c, std::uint64_t pc) {
    return c.profile[(pc >> 3) & (profile_slots - 1)];
}

// Whether the half pass at pc may bake its words: only blocks at 8-aligned
// PCs inside guest memory do, so that a word of the map names the six PCs
// whose blocks may hold it.
inline bool baking_pc(std::uint64_t pc) { return (pc & 7) == 0 && pc <= guest_memory_size - 48; }

// A byte for each of the six operand words at p: what a later look compares
// to tell the words that the program rewrites while it runs them.
inline std::uint64_t operand_fingerprints(const std::uint8_t* m, std::uint32_t p) {
    std::uint64_t prints = 0;
    for (int i = 0; i < 6; ++i) {
        std::uint64_t w = executor_detail::load_word(m + p + 8 * i);
        w ^= w >> 32;
        w ^= w >> 16;
        w ^= w >> 8;
        prints |= (w & 0xFF) << (8 * i);
    }
    return prints;
}

// Drops every block and mark of the cache.
void flush(TranslationCache& c);

inline const std::uint8_t* exec_address(const TranslationCache& c, const std::uint8_t* writable) {
    return c.code + (writable - c.writable);
}
inline std::uint8_t* writable_address(const TranslationCache& c, const void* exec) {
    return c.writable + (static_cast<const std::uint8_t*>(exec) - c.code);
}

}  // namespace translator_detail
