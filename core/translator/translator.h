// engine64's translating executor: bursts of the wide pass structure run as
// x86-64 code generated at run time, one translated block per guest PC.
//
// Blocks. A block is one half pass: the instruction at P (late target,
// operands of P + 24 fetched before its write) and, when the guard allows,
// the fused instruction at P + 24. Its operand words (A, B and C of both
// instructions) are baked into the code as constants where that is safe, so
// a guest instruction costs a few host instructions and every guest branch
// has a host branch of its own. A word stays a run-time read when it lies in
// the device register pages (device threads write those unchecked), when the
// block's own store overwrites it, when it changed while its PC was still
// interpreted, or once stores have hit it twice (pointers and return jumps
// that the program keeps rewriting, and regions that a loader fills again
// and again).
//
// What gets translated. Until a PC has run `translation_heat` times it is
// interpreted, in stretches that count the runs of PCs in a profile (the
// first of a stretch and every eighth after it); a stretch stops at a PC
// that is hot, which is then translated (or entered, when it has a block
// already). A translation takes a group of blocks in the order execution
// reaches them, so that a straight run of code is one straight run of host
// code and loops close with direct jumps; taken branches and exits sit
// after the group's straight-line code. A cache that fills up is flushed
// whole. One that fills up again soon after (the hot code does not fit in
// the host's caches, where translated code pays) stops translating for a
// while, twice as long each time it happens again; its bursts are then
// interpreted, by the plain interpreter when no core has code translated.
//
// Writes into baked words (core/translator/code_watch.*). Every store of
// the translating executor (generated code and the interpreted half passes
// alike) first tests the mark of its word in a map over guest memory: one
// bit per cache that has baked the word. A marked store leaves generated code
// before it is made, and the interpreter makes it: a store into a word that
// this core baked queues the word for the core's own catch-up, which drops
// the core's blocks of the word before any of them runs again; a store into a
// word that other cores baked is first entered in a process-wide log, whose
// count generated code compares with the count it has caught up to after
// the operand loads of every instruction. So
//   - a core's own store into its code takes effect at its next instruction,
//     whatever other cores did (its own mark stays until it drops the block);
//   - a core that has read a value another core stored after rewriting code
//     sees the log count of that rewrite (x86 keeps stores in order and loads
//     in order), leaves its block before the value is used, and drops the
//     stale blocks before running anything else.
// The cost: one compare with a branch per guest instruction, a test of the
// map per store, and for a store into baked code an exit, an interpreted
// half pass and the drop of at most six blocks (a 15-byte stub each, written
// through a second, writable mapping of the code: no protection changes).
//
// A core may test a mark, be preempted, and store long after another core
// marked the word and read its old value. A new group therefore goes live
// only once each core that was inside a burst when the words were marked has
// ended that burst (bursts publish an odd count while they run), and only if
// its baked words still hold the values it baked.
//
// Each thread keeps its own cache: code, block table and profile are touched
// by their thread alone; the map, the log and the burst counts are shared.
#pragma once

#include <cstddef>
#include <cstdint>

// A slot of the block table: a PC and where its block is, or the miss
// routine while it has none.
struct BlockEntry {
    std::uint64_t pc;
    const void* code;
};

// What the interpreted stretches record of a PC (by a hash of it).
struct PcProfile {
    std::uint64_t pc;
    std::uint64_t prints;  // a byte per operand word as first interpreted
    std::uint32_t heat;    // interpreted runs
};

// A translated group that waits for other cores' bursts before it goes live.
struct PendingGroup;

struct TranslationCache {
    std::uint8_t* code;      // the executable view: routines, then blocks
    std::uint8_t* writable;  // the writable view of the same pages
    std::size_t code_capacity;
    std::size_t code_used;
    std::size_t routines_end;  // where blocks start after a flush
    std::uint8_t* side;        // the table and the arrays below
    std::size_t side_bytes;
    BlockEntry* table;         // open addressing by a hash of the PC
    std::uint8_t* slot_states;  // per slot: free, taken or pending
    std::size_t slots_taken;
    PcProfile* profile;
    std::uint32_t* marked_words;  // words whose mark bit this cache set
    std::size_t marked_count;
    PendingGroup* pending;        // null when no group waits
    std::uint32_t own_hits[64];   // words of this cache's blocks that it stored into
    int own_hit_count;
    bool own_hits_lost;           // more than fit: the cache is flushed
    std::uint64_t seen_writes;    // how much of the log of rewritten words was read
    int id;                       // its bit in the map, or -1
    std::uint64_t bursts;
    std::uint64_t last_flush_burst;
    std::uint64_t interpret_until;  // no translation before this burst
    std::uint64_t interpret_bursts;  // how long the next such pause lasts
    bool pauses;  // whether a cache that keeps filling up pauses (tests of small caches turn it off)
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

// Translated code much larger than this runs slower than the interpreter
// (the host fetches it from its outer caches): the code of a cache that
// keeps filling up is not worth having.
inline constexpr std::size_t default_translation_cache_bytes = std::size_t{1} << 20;

// Maps the areas of a cache with room for `code_bytes` of code. Returns false
// (and marks the cache unavailable) when they cannot be had, or when 16
// caches are open already.
bool open_translation_cache(TranslationCache& cache, std::size_t code_bytes);
void close_translation_cache(TranslationCache& cache);

// One burst of 512 wide passes from pc; the same result as
// run_burst_on<true>. A cache that was never opened is opened with the
// default size; an unavailable one leaves the burst to the interpreter.
std::uint64_t translated_burst(TranslationCache& cache, std::uint8_t* m, std::uint64_t pc);

// Tells the translated code of every core that a host thread is about to
// store count bytes at `at`, as a core's store would: blocks that baked a
// word there are dropped before they run again.
void note_host_store(std::uint32_t at, std::size_t count);

// For guest memory replaced by something other than the machine's cores (a
// test or a fuzz run loading the next program): drops the cache's blocks and
// forgets which words were baked or rewritten. No other cache may hold
// blocks at the time.
void restart_translation(TranslationCache& cache);
