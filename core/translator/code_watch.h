// Watching writes into baked code: the map of baked words (a bit per cache),
// the count of rewrites of each word, the log of words that other cores
// baked, the burst counts, and what a cache does to catch up: drop the
// blocks that baked a rewritten word, and let a waiting group go live.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/translator/internals.h"

// The map of baked words, one 16-bit word of marks per 8-byte guest word
// (null until a cache was opened).
extern std::uint16_t* baked_marks;

// The slow path of a store into a marked word, before the store is made.
void note_code_store(std::uint32_t b);

// What the interpreted half passes of a translated burst do before a store
// at b: test the marks of the word or words it touches (the map exists
// whenever they run).
struct BakedWordCheck {
    const std::uint16_t* marks = __atomic_load_n(&baked_marks, __ATOMIC_ACQUIRE);
    // Tests the marks of the word at b and of the word after, which counts
    // when b is not 8-aligned (when it is, a mark there costs a needless
    // look in the slow path, which is exact).
    void before_store(std::uint32_t b) const {
        const std::uint16_t* at = marks + (b >> 3);
#if defined(GUEST_MEMORY_ATOMIC_ACCESS)
        const bool marked = __atomic_load_n(at, __ATOMIC_RELAXED) | __atomic_load_n(at + 1, __ATOMIC_RELAXED);
#else
        std::uint32_t pair;
        std::memcpy(&pair, at, 4);
        const bool marked = pair != 0;
#endif
        if (marked) note_code_store(b);
    }
};

namespace translator_detail {

constexpr int max_caches = 16;

// A baked word and the value the code holds for it.
struct BakedWord {
    std::uint32_t address;
    std::uint64_t value;
};

}  // namespace translator_detail

struct PendingGroup {
    int count;  // 0: no group waits
    const std::uint8_t* memory;  // the guest memory it was translated from
    BlockEntry* slots[translator_detail::group_limit];
    const void* codes[translator_detail::group_limit];
    translator_detail::BakedWord baked[translator_detail::group_limit * 6];
    int baked_count;
    std::uint32_t waiting;  // caches that were inside a burst when the words were marked
    std::uint64_t bursts_seen[translator_detail::max_caches];
};

namespace translator_detail {

// Maps the map once for the process; false when it cannot be had.
bool open_code_watch();
int claim_cache_id();  // -1 when all are taken
void release_cache_id(int id);

// The cache of the thread's current burst (own stores are told apart by it).
void set_running_cache(TranslationCache* c);
void begin_burst(const TranslationCache& c);
void end_burst(const TranslationCache& c);

// Sets the cache's mark on the aligned word at w. False when the cache has
// marked as many words as it can track.
bool mark_baked(TranslationCache& c, std::uint32_t w);
// Clears every mark the cache set.
void clear_own_marks(TranslationCache& c);
// Whether no cache has a word marked: a burst that starts then may run
// unchecked, since a cache that marks a word during it waits for its end.
bool no_marks_anywhere();
// Whether stores have hit the word at w often enough that it stays a
// run-time read.
bool rewritten_often(std::uint32_t w);
// Forgets every mark and every count of rewrites.
void forget_all_words();

std::uint64_t log_count();

// Records which cores are inside a burst now: the group goes live when they
// have all left it (see try_activate).
void hold_group(TranslationCache& c);

// Drops what the cache's own stores and the log have made stale, and lets a
// waiting group go live when it may.
void catch_up(TranslationCache& c);
inline void keep_up(TranslationCache& c) {
    if (c.own_hit_count != 0 || c.own_hits_lost || c.pending->count != 0 || log_count() != c.seen_writes)
        catch_up(c);
}

}  // namespace translator_detail
