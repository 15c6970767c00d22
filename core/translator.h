// engine64's translating executor: bursts of the wide pass structure run as
// x86-64 code generated at run time, one translated block per guest PC.
//
// A block is one half pass: the instruction at P (late target, operands of
// P + 24 fetched before its write) and, when the guard allows, the fused
// instruction at P + 24. The operand words of the block (A, B and C of both
// instructions) are baked into the code as constants, so a block costs a few
// host instructions per guest instruction and every guest branch has a host
// branch of its own. A word stays a run-time read instead when it lies in
// the device register pages (device threads write those unchecked), when the
// block's own store overwrites it, when it changed while its PC was still
// being interpreted before translation, or once two stores close together
// have hit it (pointers and return jumps that the program keeps rewriting;
// code loaded again much later is baked again). A taken branch through a
// run-time C compares it with the C seen at translation time and jumps
// straight to that block on a match.
//
// Writes into translated code: a byte map over guest memory, one byte per
// 8-byte word, marks the words some block has baked. Every store of the
// translating executor (generated code and the interpreted half passes
// alike) tests the byte of its word. A hit leaves generated code before the
// store; the half pass is then interpreted, its store clears the mark and
// enters the word in a process-wide log of rewritten words. Each core reads
// the log after its own hits and at the start of each burst and invalidates
// its blocks that baked a logged word, so its own stores take effect at its
// next instruction and other cores' stores at its next burst. Device threads
// write only the device register pages, which are never baked.
//
// A PC is translated once it has been reached often enough; until then its
// half passes are interpreted, so code that keeps jumping to new places
// costs no more than the interpreter. Blocks reach each other through the
// code word of the target's table slot, or by a direct jump once the target
// exists. An invalidated block's first bytes are overwritten with a jump to
// the look-up, so such jumps find its replacement.
//
// Each thread keeps its own cache, so no lock or shared state is involved in
// running code. Code pages are written, then made read-execute (never both at
// once); the cache has a fixed size and is flushed whole when full.
#pragma once

#include <cstddef>
#include <cstdint>

// A slot of the block table: a PC and where its block is, or the miss
// routine while it has none.
struct BlockEntry {
    std::uint64_t pc;
    const void* code;
};

struct TranslationCache {
    std::uint8_t* area;  // code, then the table and its side arrays
    std::size_t area_bytes;
    std::uint8_t* code;  // fixed routines, then blocks
    std::size_t code_capacity;
    std::size_t code_used;
    std::size_t routines_end;  // where blocks start after a flush
    BlockEntry* table;         // open addressing by a hash of the PC
    std::uint8_t* taken;       // per slot: whether it holds a PC
    std::uint8_t* heat;        // per slot: times its PC was interpreted
    std::uint64_t* first_seen;  // per slot: a byte per operand word as first interpreted
    std::size_t slots_taken;
    std::uint64_t seen_writes;  // how much of the log of rewritten words was read
    const void* enter;      // the routine that runs blocks from C++
    const void* lookup;     // block table look-up for the PC in r10
    const void* exit;       // leaves generated code with the PC in rax
    const void* miss;       // leaves generated code with the PC in r10
    const void* hit_first;  // leaves before the first store of the block at r10
    const void* hit_fused;  // leaves before the fused store of the block at r10
    std::uint64_t flushes;
    std::uint64_t translations;
    std::uint64_t invalidations;  // blocks dropped for a write into their words
    bool byte_swapping_moves;  // the host has MOVBE: load and swap in one
    bool unavailable;  // no memory for a cache: bursts are interpreted
};

inline constexpr std::size_t default_translation_cache_bytes = std::size_t{16} << 20;

// Maps the areas of a cache with room for `code_bytes` of code. Returns false
// (and marks the cache unavailable) when they cannot be had.
bool open_translation_cache(TranslationCache& cache, std::size_t code_bytes);
void close_translation_cache(TranslationCache& cache);

// One burst of 512 wide passes from pc; the same result as
// run_burst_on<true>. A cache that was never opened is opened with the
// default size; an unavailable one leaves the burst to the interpreter.
std::uint64_t translated_burst(TranslationCache& cache, std::uint8_t* m, std::uint64_t pc);

// For guest memory replaced by something other than the machine's cores (a
// test or a fuzz run loading the next program): drops the cache's blocks and
// forgets which words were baked or rewritten. No other cache may hold
// blocks at the time.
void restart_translation(TranslationCache& cache);

// The byte map of baked words (null until a cache was opened), and what the
// interpreted part of a translated burst does after a store at b.
extern std::uint8_t* baked_word_map;
void note_code_store(std::uint32_t b);

struct BakedWordCheck {
    static void after_store(std::uint32_t b) {
        const std::uint8_t* map = __atomic_load_n(&baked_word_map, __ATOMIC_ACQUIRE);
        if (!map) return;
        std::uint8_t marks = __atomic_load_n(map + (b >> 3), __ATOMIC_RELAXED);
        if (b & 7) marks |= __atomic_load_n(map + (b >> 3) + 1, __ATOMIC_RELAXED);
        if (marks & 1) note_code_store(b);
    }
};
