// The cache: its areas, the block table, planning which words a block bakes,
// gathering a group and the burst loop.
#include <cpuid.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "core/translator/block_writer.h"
#include "core/translator/code_watch.h"
#include "core/translator/interpreted_halves.h"

namespace translator_detail {

namespace {

constexpr std::size_t table_bytes = table_slots * sizeof(BlockEntry);
constexpr std::size_t side_bytes = table_bytes + table_slots + profile_slots * sizeof(PcProfile) +
                                   marked_limit * sizeof(std::uint32_t) + sizeof(PendingGroup);
// A cache flushed again within this many bursts of the last flush thrashes:
// it stops translating for a while, at first this many bursts.
constexpr std::uint64_t thrashing_bursts = 1024;
constexpr std::uint64_t first_pause_bursts = 65536;
constexpr std::uint64_t last_pause_bursts = std::uint64_t{1} << 22;

// An empty table reads as zero; the slot of PC 0 then holds another PC.
void clear_table(TranslationCache& c) {
    madvise(c.table, table_bytes + table_slots, MADV_DONTNEED);
    c.table[0] = {1, c.miss};
    c.slots_taken = 0;
}

std::uint64_t guest_word_at(const std::uint8_t* m, std::uint32_t address) {
    return executor_detail::load_word(m + address);
}

// Whether the aligned operand word at w may be baked: outside the device
// register pages and not rewritten often.
bool bakeable_word(std::uint32_t w) {
    if (w >= device_register_area_start && w < device_register_area_end) return false;
    return !rewritten_often(w);
}

// Chooses which words of the half pass at pc to bake, marks them and reads
// them (into the waiting group's list). Words that differ from their
// fingerprints of the PC's first interpreted run are being rewritten by the
// program and stay run-time reads. False when the cache can mark no more.
bool make_plan(TranslationCache& c, const std::uint8_t* m, std::uint64_t pc, Plan& plan) {
    const std::uint32_t p = static_cast<std::uint32_t>(pc) & mask;
    const PcProfile& profile = profile_of(c, pc);
    const std::uint64_t changed =
        baking_pc(pc) && profile.pc == pc ? operand_fingerprints(m, p) ^ profile.prints : ~std::uint64_t{0};
    for (int i = 0; i < 6; ++i) {
        plan.words[i].value = guest_word_at(m, p + 8 * i);
        plan.words[i].baked = ((changed >> (8 * i)) & 0xFF) == 0 && bakeable_word(p + 8 * i);
    }
    // A block's own stores into its words would hit on every run.
    auto keep_out = [&](int b) {
        if (!plan.words[b].baked) return;
        std::uint32_t at = plan.words[b].address();
        for (int i = 0; i < 6; ++i)
            if (at + 8 > p + 8 * i && at < p + 8 * i + 8) plan.words[i].baked = false;
    };
    keep_out(1);
    keep_out(4);
    PendingGroup& group = *c.pending;
    for (int i = 0; i < 6; ++i) {
        if (!plan.words[i].baked) continue;
        // Marked before the read: a store that misses the mark came before
        // it, or was checked before it by a core whose burst the group
        // waits out.
        const std::uint32_t w = p + 8 * i;
        if (!mark_baked(c, w)) return false;
        plan.words[i].value = guest_word_at(m, w);
        group.baked[group.baked_count++] = {w, plan.words[i].value};
    }
    return true;
}

// A PC that ran interpreted and has no block and no place in a group yet.
BlockEntry* candidate(TranslationCache& c, std::uint64_t pc, BlockEntry* const* group, int count) {
    const PcProfile& profile = profile_of(c, pc);
    if (profile.pc != pc || profile.heat == 0) return nullptr;
    BlockEntry* slot = slot_for(c, pc);
    if (!slot || has_block(c, slot) || c.slot_states[slot - c.table] == slot_pending) return nullptr;
    for (int i = 0; i < count; ++i)
        if (group[i] == slot) return nullptr;
    return slot;
}

// The blocks of a group, in the order execution reaches them: from `first`
// along the path on which both instructions fall through, then the targets
// of taken branches met on the way; only PCs that have run.
int gather(TranslationCache& c, const std::uint8_t* m, BlockEntry* first, BlockEntry** group, int limit) {
    std::uint64_t branches[group_limit * 2];
    int branch_count = 0, next_branch = 0, count = 0;
    for (BlockEntry* slot = first; slot && count < limit;) {
        group[count++] = slot;
        const std::uint64_t pc = slot->pc;
        const std::uint32_t p = static_cast<std::uint32_t>(pc) & mask;
        const std::uint32_t q = static_cast<std::uint32_t>(pc + 24) & mask;
        const std::uint64_t a1 = guest_word_at(m, p) & mask, b1 = guest_word_at(m, p + 8) & mask;
        const std::uint64_t a2 = guest_word_at(m, q) & mask, b2 = guest_word_at(m, q + 8) & mask;
        const std::uint64_t c1 = guest_word_at(m, p + 16), c2 = guest_word_at(m, q + 16);
        std::uint64_t straight;
        if (a1 == b1) {
            straight = c1;
        } else {
            branches[branch_count++] = c1;
            if (static_cast<std::uint32_t>(b1 - q + 24) <= 48) {
                straight = pc + 24;
            } else if (a2 == b2) {
                straight = c2;
            } else {
                branches[branch_count++] = c2;
                straight = pc + 48;
            }
        }
        slot = candidate(c, straight, group, count);
        while (!slot && next_branch < branch_count) slot = candidate(c, branches[next_branch++], group, count);
    }
    return count;
}

// Translates the group that starts at the PC of `slot`. Returns whether the
// slot has a block now; it may instead wait for other cores' bursts, or the
// cache may have been flushed (when full) or given up (when code cannot be
// written).
bool translate(TranslationCache& c, const std::uint8_t* m, BlockEntry* slot) {
    if (c.pending->count != 0) return false;
    if (c.code_capacity - c.code_used < group_limit * max_block_bytes ||
        slot_limit - c.slots_taken < 4 * group_limit) {
        flush(c);
        return false;
    }
    BlockEntry* group[group_limit];
    const int count = gather(c, m, slot, group, group_limit);
    PendingGroup& pending = *c.pending;
    pending.baked_count = 0;
    pending.memory = m;
    Plan plans[group_limit];
    for (int i = 0; i < count; ++i) {
        if (!make_plan(c, m, group[i]->pc, plans[i])) {
            flush(c);
            return false;
        }
    }
    const void* entries[group_limit];
    if (!write_group(c, group, plans, count, entries)) {
        c.unavailable = true;
        return false;
    }
    c.translations += static_cast<std::uint64_t>(count);
    for (int i = 0; i < count; ++i) {
        pending.slots[i] = group[i];
        pending.codes[i] = entries[i];
        c.slot_states[group[i] - c.table] = slot_pending;
    }
    pending.count = count;
    hold_group(c);
    return has_block(c, slot);
}

// Maps the code twice (executable, then writable at the next addresses) from
// one memory file. False when it cannot be had.
bool map_code(TranslationCache& c, std::size_t code_bytes) {
    const int fd = memfd_create("translated-code", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* views = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(code_bytes)) == 0)
        views = mmap(nullptr, 2 * code_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    bool mapped = views != MAP_FAILED;
    if (mapped) {
        auto* base = static_cast<std::uint8_t*>(views);
        mapped = mmap(base, code_bytes, PROT_READ | PROT_EXEC, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED &&
                 mmap(base + code_bytes, code_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) !=
                     MAP_FAILED;
        c.code = base;
        c.writable = base + code_bytes;
        c.code_capacity = code_bytes;
    }
    close(fd);
    return mapped;
}

}  // namespace

BlockEntry* slot_for(TranslationCache& c, std::uint64_t pc) {
    std::size_t i = home_slot(pc);
    for (; c.slot_states[i] != slot_free; i = (i + 1) & (table_slots - 1))
        if (c.table[i].pc == pc) return &c.table[i];
    if (c.slots_taken >= slot_limit) return nullptr;
    c.slot_states[i] = slot_taken;
    c.table[i] = {pc, c.miss};
    ++c.slots_taken;
    return &c.table[i];
}

BlockEntry* existing_slot(TranslationCache& c, std::uint64_t pc) {
    for (std::size_t i = home_slot(pc); c.slot_states[i] != slot_free; i = (i + 1) & (table_slots - 1))
        if (c.table[i].pc == pc) return &c.table[i];
    return nullptr;
}

void flush(TranslationCache& c) {
    clear_own_marks(c);
    clear_table(c);
    c.code_used = c.routines_end;
    c.pending->count = 0;
    c.own_hit_count = 0;
    c.own_hits_lost = false;
    c.seen_writes = log_count();
    ++c.flushes;
    // Filled up soon after the last flush or pause.
    if (c.pauses && c.bursts - c.last_flush_burst < thrashing_bursts) {
        c.interpret_until = c.bursts + c.interpret_bursts;
        c.interpret_bursts = std::min(2 * c.interpret_bursts, last_pause_bursts);
    } else {
        c.interpret_bursts = first_pause_bursts;
    }
    c.last_flush_burst = std::max(c.bursts, c.interpret_until);
}

}  // namespace translator_detail

using namespace translator_detail;

bool open_translation_cache(TranslationCache& c, std::size_t code_bytes) {
    c = TranslationCache{};
    c.id = -1;
    c.unavailable = true;
    code_bytes = (code_bytes + page_bytes - 1) & ~(page_bytes - 1);
    if (code_bytes < routine_bytes + group_limit * max_block_bytes || !open_code_watch()) return false;
    void* side = mmap(nullptr, side_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (side == MAP_FAILED) return false;
    c.side = static_cast<std::uint8_t*>(side);
    c.side_bytes = side_bytes;
    c.table = reinterpret_cast<BlockEntry*>(c.side);
    c.slot_states = c.side + table_bytes;
    c.profile = reinterpret_cast<PcProfile*>(c.slot_states + table_slots);
    c.marked_words = reinterpret_cast<std::uint32_t*>(c.profile + profile_slots);
    c.pending = reinterpret_cast<PendingGroup*>(c.marked_words + marked_limit);
    c.id = claim_cache_id();
    unsigned eax, ebx, ecx, edx;
    c.byte_swapping_moves = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_MOVBE);
    if (c.id < 0 || !map_code(c, code_bytes) || !emit_routines(c)) {
        close_translation_cache(c);
        c.unavailable = true;
        return false;
    }
    c.code_used = c.routines_end;
    clear_table(c);
    c.seen_writes = log_count();
    c.interpret_bursts = first_pause_bursts;
    c.pauses = true;
    c.unavailable = false;
    return true;
}

void close_translation_cache(TranslationCache& c) {
    if (c.side && c.id >= 0) clear_own_marks(c);
    if (c.id >= 0) release_cache_id(c.id);
    if (c.code) munmap(c.code, 2 * c.code_capacity);
    if (c.side) munmap(c.side, c.side_bytes);
    c = TranslationCache{};
}

void restart_translation(TranslationCache& c) {
    if (c.code && !c.unavailable) {
        flush(c);
        madvise(c.profile, profile_slots * sizeof(PcProfile), MADV_DONTNEED);
        c.interpret_until = 0;
    }
    if (open_code_watch()) forget_all_words();
    c.seen_writes = log_count();
}

std::uint64_t translated_burst(TranslationCache& c, std::uint8_t* m, std::uint64_t pc) {
    if (!c.code && !c.unavailable) open_translation_cache(c, default_translation_cache_bytes);
    // Without the map no cache exists, and nothing is baked anywhere.
    if (c.unavailable)
        return __atomic_load_n(&baked_marks, __ATOMIC_ACQUIRE) ? run_wide_halves_on(m, pc, halves_per_burst)
                                                               : run_burst_on<true>(m, pc);
    set_running_cache(&c);
    begin_burst(c);
    ++c.bursts;
    std::uint64_t halves = halves_per_burst;
    if (c.bursts < c.interpret_until) {
        keep_up(c);
        pc = no_marks_anywhere() ? run_burst_on<true>(m, pc) : run_wide_halves_on(m, pc, halves);
        halves = 0;
    }
    while (halves > 0 && !c.unavailable) {
        keep_up(c);
        pc = run_wide_stretch(m, pc, halves, c.profile, translation_heat);
        if (halves == 0) break;
        // pc is hot: run its block, translated now if it has none.
        BlockEntry* slot = slot_for(c, pc);
        if (!slot) {
            flush(c);
            continue;
        }
        if (!has_block(c, slot) && (c.slot_states[slot - c.table] == slot_pending || !translate(c, m, slot))) {
            pc = run_wide_halves_on(m, pc, 1);
            --halves;
            continue;
        }
        // Catching up may drop the block, or flush the table under `slot`.
        keep_up(c);
        slot = existing_slot(c, pc);
        if (!has_block(c, slot)) continue;
        const Exit e = reinterpret_cast<EnterFn>(const_cast<void*>(c.enter))(m, halves, c.table, slot->code,
                                                                            baked_marks, c.seen_writes);
        pc = e.pc;
        halves = static_cast<std::uint32_t>(e.halves);
        if (e.halves & (hit_first_flag | hit_fused_flag)) {
            pc = (e.halves & hit_first_flag) ? run_wide_halves_on(m, pc, 1) : run_wide_fused_on(m, pc + 24);
            --halves;
        }
    }
    if (halves > 0) pc = run_wide_halves_on(m, pc, halves);
    end_burst(c);
    set_running_cache(nullptr);
    return pc;
}
