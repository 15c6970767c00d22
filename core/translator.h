// engine64's translating executor: bursts of the wide pass structure run as
// x86-64 code generated at run time, one translated block per guest PC.
//
// A block is one half pass: the instruction at P (late target, operands of
// P + 24 fetched before its write) and, when the guard allows, the fused
// instruction at P + 24. Every operand is read from guest memory when the
// block runs, exactly as the interpreter reads it; the block is specialised
// only on P (its addresses and successors are constants). A taken branch
// compares the C it loaded with the C seen at translation time and jumps
// straight to that block on a match, else looks the PC up in the block table.
// Since no block depends on guest memory contents, no store ever invalidates
// one, and stores by other threads need no care at all.
//
// A PC is translated once it has been reached often enough; until then its
// half passes are interpreted, so code that keeps jumping to new places
// costs no more than the interpreter. Blocks reach each other through the
// code word of the target's table slot, which stays put until a flush: a
// block translated later is linked by writing that word, never by patching
// code.
//
// Each thread keeps its own cache, so no lock or shared state is involved.
// Code pages are written, then made read-execute (never both at once); the
// cache has a fixed size and is flushed whole when full.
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
    std::size_t slots_taken;
    const void* enter;   // the routine that runs blocks from C++
    const void* lookup;  // block table look-up for the PC in r10
    const void* exit;    // leaves generated code with the PC in rax
    const void* miss;    // leaves generated code with the PC in r10
    std::uint64_t flushes;
    std::uint64_t translations;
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
