#include "core/translator/code_watch.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <mutex>

std::uint16_t* baked_marks = nullptr;

namespace translator_detail {

namespace {

constexpr std::size_t map_words = (std::size_t{guest_memory_size} + guest_memory_slack) / 8;
constexpr std::size_t header_bytes = page_bytes;
constexpr std::size_t watch_bytes = header_bytes + map_words * 2 + map_words;

// Stores that hit a word this often make it a run-time read for good.
constexpr std::uint8_t often = 2;

// The log of words that other cores baked, by the count of words logged
// before them. The count itself lives 64 bytes below the marks, where
// generated code reads it.
constexpr std::size_t log_size = 4096;
std::mutex log_writers;
std::atomic<std::uint32_t> log_words[log_size];
std::uint64_t* logged = nullptr;
std::uint8_t* rewrite_counts = nullptr;

std::atomic<std::uint32_t> ids_in_use{0};
// Marks set in the map, over all caches.
std::atomic<std::int64_t> marks_set{0};
// Per cache: odd while it runs a burst. A cache line each, so that cores
// do not slow each other down at every burst.
struct alignas(64) BurstCount {
    std::atomic<std::uint64_t> n;
};
BurstCount burst_counts[max_caches];

thread_local TranslationCache* running_cache = nullptr;

void append_log(std::uint32_t w) {
    std::lock_guard<std::mutex> hold(log_writers);
    const std::uint64_t n = __atomic_load_n(logged, __ATOMIC_RELAXED);
    log_words[n % log_size].store(w, std::memory_order_relaxed);
    __atomic_store_n(logged, n + 1, __ATOMIC_RELEASE);
}

void count_rewrite(std::uint32_t i) {
    const std::uint8_t n = __atomic_load_n(rewrite_counts + i, __ATOMIC_RELAXED);
    if (n < often) __atomic_store_n(rewrite_counts + i, static_cast<std::uint8_t>(n + 1), __ATOMIC_RELAXED);
}

// Turns a block into a jump to the look-up of its PC, whose slot then has no
// block: jumps already written into it (and blocks falling through into it)
// find its replacement.
void drop_block(TranslationCache& c, BlockEntry* slot) {
    std::uint8_t* code = writable_address(c, slot->code);
    const auto displacement = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(c.lookup) -
                                                        (static_cast<const std::uint8_t*>(slot->code) + stub_bytes));
    code[0] = 0x49;  // mov r10, imm64
    code[1] = 0xBA;
    std::memcpy(code + 2, &slot->pc, 8);
    code[10] = 0xE9;  // jmp rel32
    std::memcpy(code + 11, &displacement, 4);
    slot->code = c.miss;
    ++c.invalidations;
}

void clear_mark(const TranslationCache& c, std::uint32_t w) {
    const auto bit = static_cast<std::uint16_t>(1u << c.id);
    if (__atomic_fetch_and(baked_marks + (w >> 3), static_cast<std::uint16_t>(~bit), __ATOMIC_RELAXED) & bit)
        marks_set.fetch_sub(1, std::memory_order_relaxed);
}

void discard_pending(TranslationCache& c) {
    PendingGroup& p = *c.pending;
    for (int i = 0; i < p.count; ++i) c.slot_states[p.slots[i] - c.table] = slot_taken;
    p.count = 0;
}

// The cache's blocks no longer hold the word at w (aligned): those of the
// six PCs whose half pass covers it are dropped (and a waiting group that
// has one of them is discarded), their profiles start afresh, and the
// cache's mark goes.
void forget_word(TranslationCache& c, std::uint32_t w) {
    for (std::uint64_t pc = w >= 40 ? w - 40 : 0; pc <= w; pc += 8) {
        BlockEntry* slot = existing_slot(c, pc);
        if (!slot) continue;
        if (has_block(c, slot)) drop_block(c, slot);
        if (c.slot_states[slot - c.table] == slot_pending) discard_pending(c);
        PcProfile& p = profile_of(c, pc);
        if (p.pc == pc) p.heat = 0;
    }
    clear_mark(c, w);
}

// The waiting group goes live once every core that was inside a burst when
// its words were marked has left that burst, so that a store such a core
// checked before the marking has landed; it is discarded if one has changed
// a baked word.
void try_activate(TranslationCache& c) {
    PendingGroup& p = *c.pending;
    for (int id = 0; id < max_caches; ++id)
        if ((p.waiting >> id & 1) && burst_counts[id].n.load(std::memory_order_acquire) != p.bursts_seen[id])
            p.waiting &= ~(1u << id);
    if (p.waiting) return;
    for (int i = 0; i < p.baked_count; ++i) {
        if (executor_detail::load_word(p.memory + p.baked[i].address) != p.baked[i].value) {
            discard_pending(c);
            return;
        }
    }
    for (int i = 0; i < p.count; ++i) {
        p.slots[i]->code = p.codes[i];
        c.slot_states[p.slots[i] - c.table] = slot_taken;
    }
    p.count = 0;
}

}  // namespace

bool open_code_watch() {
    static std::uint16_t* const map = [] {
        void* area = mmap(nullptr, watch_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
        if (area == MAP_FAILED) return static_cast<std::uint16_t*>(nullptr);
        auto* base = static_cast<std::uint8_t*>(area);
        logged = reinterpret_cast<std::uint64_t*>(base + header_bytes + log_count_offset);
        auto* made = reinterpret_cast<std::uint16_t*>(base + header_bytes);
        rewrite_counts = base + header_bytes + map_words * 2;
        __atomic_store_n(&baked_marks, made, __ATOMIC_RELEASE);
        return made;
    }();
    return map != nullptr;
}

int claim_cache_id() {
    std::uint32_t used = ids_in_use.load();
    for (;;) {
        int id = 0;
        while (id < max_caches && (used >> id & 1)) ++id;
        if (id == max_caches) return -1;
        if (ids_in_use.compare_exchange_weak(used, used | 1u << id)) return id;
    }
}

void release_cache_id(int id) { ids_in_use.fetch_and(~(1u << id)); }

void set_running_cache(TranslationCache* c) { running_cache = c; }

void begin_burst(const TranslationCache& c) { burst_counts[c.id].n.fetch_add(1, std::memory_order_seq_cst); }

void end_burst(const TranslationCache& c) {
    burst_counts[c.id].n.store(burst_counts[c.id].n.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool mark_baked(TranslationCache& c, std::uint32_t w) {
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << c.id);
    if (__atomic_load_n(baked_marks + (w >> 3), __ATOMIC_RELAXED) & bit) return true;
    if (c.marked_count == marked_limit) return false;
    c.marked_words[c.marked_count++] = w;
    marks_set.fetch_add(1, std::memory_order_seq_cst);
    __atomic_fetch_or(baked_marks + (w >> 3), bit, __ATOMIC_SEQ_CST);
    return true;
}

void clear_own_marks(TranslationCache& c) {
    for (std::size_t i = 0; i < c.marked_count; ++i) clear_mark(c, c.marked_words[i]);
    c.marked_count = 0;
}

bool no_marks_anywhere() { return marks_set.load(std::memory_order_seq_cst) == 0; }

bool rewritten_often(std::uint32_t w) { return __atomic_load_n(rewrite_counts + (w >> 3), __ATOMIC_RELAXED) >= often; }

void forget_all_words() {
    madvise(baked_marks, map_words * 3, MADV_DONTNEED);
    marks_set.store(0);
}

std::uint64_t log_count() { return __atomic_load_n(logged, __ATOMIC_ACQUIRE); }

void hold_group(TranslationCache& c) {
    PendingGroup& p = *c.pending;
    p.waiting = 0;
    const std::uint32_t others = ids_in_use.load() & ~(1u << c.id);
    for (int id = 0; id < max_caches; ++id) {
        if (!(others >> id & 1)) continue;
        p.bursts_seen[id] = burst_counts[id].n.load(std::memory_order_seq_cst);
        if (p.bursts_seen[id] & 1) p.waiting |= 1u << id;
    }
    try_activate(c);
}

void catch_up(TranslationCache& c) {
    if (c.own_hits_lost) {
        flush(c);
    } else {
        for (int i = 0; i < c.own_hit_count; ++i) forget_word(c, c.own_hits[i]);
    }
    c.own_hit_count = 0;
    c.own_hits_lost = false;
    const std::uint64_t written = log_count();
    if (written - c.seen_writes >= log_size) {
        flush(c);
    } else {
        for (std::uint64_t n = c.seen_writes; n < written; ++n)
            forget_word(c, log_words[n % log_size].load(std::memory_order_relaxed));
        // Entries overwritten while they were read.
        if (log_count() - c.seen_writes >= log_size) flush(c);
    }
    c.seen_writes = written;
    if (c.pending->count != 0) try_activate(c);
}

}  // namespace translator_detail

void note_host_store(std::uint32_t at, std::size_t count) {
    const BakedWordCheck check;
    if (!check.marks || count == 0) return;
    // Each look covers the word at its address and the next one.
    for (std::size_t k = 0; k < count; k += 8) check.before_store(at + static_cast<std::uint32_t>(k));
    check.before_store(at + static_cast<std::uint32_t>(count - 1));
}

void note_code_store(std::uint32_t b) {
    using namespace translator_detail;
    TranslationCache* own = running_cache;
    const std::uint16_t own_bit = own ? static_cast<std::uint16_t>(1u << own->id) : 0;
    for (std::uint32_t i = b >> 3, last = (b + 7) >> 3; i <= last; ++i) {
        const std::uint16_t marks = __atomic_load_n(baked_marks + i, __ATOMIC_ACQUIRE);
        if (!marks) continue;
        count_rewrite(i);
        if (marks & ~own_bit) append_log(i * 8);
        if (marks & own_bit) {
            if (own->own_hit_count < static_cast<int>(sizeof own->own_hits / sizeof own->own_hits[0]))
                own->own_hits[own->own_hit_count++] = i * 8;
            else
                own->own_hits_lost = true;
        }
    }
}
