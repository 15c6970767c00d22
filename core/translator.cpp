#include "core/translator.h"

#if defined(__x86_64__)

#include <cpuid.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#define XBYAK_NO_EXCEPTION
#include <xbyak/xbyak.h>

#include "core/executor.h"

namespace {

constexpr int table_bits = 17;
constexpr std::size_t table_slots = std::size_t{1} << table_bits;
constexpr std::size_t slot_limit = table_slots / 2;  // keeps probe chains short
constexpr std::size_t side_bytes = table_slots * (sizeof(BlockEntry) + 2);
constexpr std::size_t routine_bytes = 256;
// Bound on one block's code (its longest form is about 330 bytes).
constexpr std::size_t max_block_bytes = 640;
// Half passes interpreted at a PC before it is translated.
constexpr std::uint8_t translation_heat = 4;
// Blocks translated at once at most.
constexpr int group_limit = 16;
constexpr std::size_t page_bytes = 4096;
constexpr std::uint32_t mask = guest_address_mask;
constexpr int halves_per_burst = 2 * passes_per_burst;

// Register use inside generated code:
//   rbx  guest memory          ebp  half passes left in the burst
//   r12  block table           r10  a PC on its way to the look-up
// rax, rcx, rdx, rsi, r8, r9 and r11 are scratch.
struct Exit {
    std::uint64_t pc;
    std::uint64_t halves;  // 0: the burst is complete; else a look-up missed
};
using EnterFn = Exit (*)(std::uint8_t* m, std::uint64_t halves, BlockEntry* table, const void* code);

std::size_t home_slot(std::uint64_t pc) { return (pc * 0x9E3779B97F4A7C15ull) >> (64 - table_bits); }

// The slot of pc, taken for it if it has none. Null when the table is full.
BlockEntry* slot_for(TranslationCache& c, std::uint64_t pc) {
    std::size_t i = home_slot(pc);
    for (; c.taken[i]; i = (i + 1) & (table_slots - 1))
        if (c.table[i].pc == pc) return &c.table[i];
    if (c.slots_taken >= slot_limit) return nullptr;
    c.taken[i] = 1;
    c.heat[i] = 0;
    c.table[i] = {pc, c.miss};
    ++c.slots_taken;
    return &c.table[i];
}

void clear_table(TranslationCache& c) {
    for (std::size_t i = 0; i < table_slots; ++i) c.table[i] = {0, c.miss};
    std::memset(c.taken, 0, table_slots);
    c.slots_taken = 0;
}

// Changes the protection of the pages holding code bytes [from, to).
bool set_code_protection(TranslationCache& c, std::size_t from, std::size_t to, int protection) {
    std::size_t first = from & ~(page_bytes - 1);
    std::size_t end = (to + page_bytes - 1) & ~(page_bytes - 1);
    return mprotect(c.code + first, end - first, protection) == 0;
}

std::uint64_t guest_word_at(const std::uint8_t* m, std::uint32_t address) {
    return executor_detail::load_word(m + address);
}

// The enter, exit, look-up and miss routines at the start of the code area.
bool emit_routines(TranslationCache& c) {
    using namespace Xbyak::util;
    Xbyak::CodeGenerator g(routine_bytes, c.code);
    Xbyak::Label exit, miss;
    c.enter = g.getCurr();
    g.push(rbx);
    g.push(rbp);
    g.push(r12);
    g.mov(rbx, rdi);
    g.mov(ebp, esi);
    g.mov(r12, rdx);
    g.jmp(rcx);

    g.L(exit);
    c.exit = g.getCurr();
    g.mov(edx, ebp);
    g.pop(r12);
    g.pop(rbp);
    g.pop(rbx);
    g.ret();

    g.L(miss);
    c.miss = g.getCurr();
    g.mov(rax, r10);
    g.jmp(exit);

    g.align(16);
    c.lookup = g.getCurr();
    g.mov(rax, 0x9E3779B97F4A7C15ull);
    g.imul(rax, r10);
    g.shr(rax, 64 - table_bits);
    g.shl(rax, 4);
    g.cmp(qword[r12 + rax], r10);
    g.jne(miss);
    g.jmp(qword[r12 + rax + 8]);
    g.align(16);
    c.routines_end = g.getSize();
    return Xbyak::GetError() == 0;
}

// A jump through a slot's code word, written while the target had no block.
struct SlotJump {
    std::uint8_t* at;
    const BlockEntry* slot;
};

// Writes one block for the half pass at pc.
struct BlockWriter {
    TranslationCache& c;
    Xbyak::CodeGenerator& g;
    SlotJump* slot_jumps;  // where to note such jumps
    int& slot_jump_count;
    // Cold exits written after the hot path: burst complete at a known PC.
    struct Cold {
        Xbyak::Label done;
        std::uint64_t pc;
    };
    Cold cold[4];
    int cold_count = 0;
    Xbyak::Label done_dynamic;  // burst complete at the PC in r10

    // Guest words are big-endian: swapped on every load and store.
    void load_swapped(const Xbyak::Reg32e& to, const Xbyak::Address& from) {
        if (c.byte_swapping_moves) {
            g.movbe(to, from);
        } else {
            g.mov(to, from);
            g.bswap(to);
        }
    }
    void load_operand(const Xbyak::Reg32& to, std::uint32_t at) {
        using namespace Xbyak::util;
        load_swapped(to, dword[rbx + (at + 4)]);
        g.and_(to, mask);
    }
    // Stores rdx (kept) to the guest word at rbx + at.
    void store_result(const Xbyak::Reg64& at) {
        using namespace Xbyak::util;
        if (c.byte_swapping_moves) {
            g.movbe(qword[rbx + at], rdx);
        } else {
            g.mov(rsi, rdx);
            g.bswap(rsi);
            g.mov(qword[rbx + at], rsi);
        }
    }
    // rdx = word(b) - word(a), stored to word(b).
    void subtract(const Xbyak::Reg64& a, const Xbyak::Reg64& b) {
        using namespace Xbyak::util;
        load_swapped(rdx, qword[rbx + b]);
        load_swapped(rsi, qword[rbx + a]);
        g.sub(rdx, rsi);
        store_result(b);
    }

    void compare_r10(std::uint64_t value) {
        using namespace Xbyak::util;
        if (static_cast<std::int64_t>(value) == static_cast<std::int32_t>(value)) {
            g.cmp(r10, static_cast<std::int32_t>(value));
        } else {
            g.mov(r11, value);
            g.cmp(r10, r11);
        }
    }

    Cold& cold_for(std::uint64_t pc) {
        for (int i = 0; i < cold_count; ++i)
            if (cold[i].pc == pc) return cold[i];
        Cold& k = cold[cold_count++];
        k.pc = pc;
        return k;
    }

    // Jumps to pc's block if it exists, else through the code word of pc's
    // slot (the miss routine until pc has a block, which then leaves with pc
    // in r10). `pc_in_r10` when it is already there.
    void jump_to(BlockEntry* slot, std::uint64_t pc, bool pc_in_r10) {
        using namespace Xbyak::util;
        if (!slot) {
            if (!pc_in_r10) g.mov(r10, pc);
            g.jmp(c.lookup, Xbyak::CodeGenerator::T_NEAR);
            return;
        }
        if (slot->code != c.miss) {
            g.jmp(slot->code, Xbyak::CodeGenerator::T_NEAR);
            return;
        }
        slot_jumps[slot_jump_count++] = {const_cast<std::uint8_t*>(g.getCurr()), slot};
        if (!pc_in_r10) g.mov(r10, pc);
        g.jmp(g.ptr[rip + static_cast<const void*>(&slot->code)]);
    }

    // End of the half pass, continuing at a PC known now.
    void next_half(std::uint64_t pc) {
        using namespace Xbyak::util;
        g.dec(ebp);
        g.jz(cold_for(pc).done, Xbyak::CodeGenerator::T_NEAR);
        jump_to(slot_for(c, pc), pc, false);
    }

    void write(const std::uint8_t* m, std::uint64_t pc) {
        using namespace Xbyak::util;
        using Xbyak::CodeGenerator;
        const std::uint32_t p = static_cast<std::uint32_t>(pc) & mask;
        const std::uint64_t following = pc + 24;
        const std::uint32_t q = static_cast<std::uint32_t>(following) & mask;
        const std::uint64_t c1 = guest_word_at(m, p + 16);
        const std::uint64_t c2 = guest_word_at(m, q + 16);
        Xbyak::Label guard, no_fuse, taken1, taken2, other1;

        // The instruction at P, late target.
        load_operand(eax, p);
        load_operand(ecx, p + 8);
        subtract(rax, rcx);
        g.test(rdx, rdx);
        g.jle(taken1, CodeGenerator::T_NEAR);

        // Continued at P + 24: fused only when B lies outside P .. P + 48,
        // i.e. b - q + 24 > 48 in 32-bit arithmetic on reduced addresses.
        g.L(guard);
        g.lea(esi, ptr[rcx + static_cast<std::int32_t>(24u - q)]);
        g.cmp(esi, 48);
        g.jbe(no_fuse, CodeGenerator::T_NEAR);
        // The guard proves that the write missed the operands at P + 24, so
        // reading them now gives what a fetch before the write gave.
        load_operand(r8d, q);
        load_operand(r9d, q + 8);
        g.mov(r10, qword[rbx + (q + 16)]);  // early target, still big-endian
        subtract(r8, r9);
        g.test(rdx, rdx);
        g.jle(taken2, CodeGenerator::T_NEAR);
        next_half(pc + 48);

        g.L(no_fuse);
        next_half(following);

        // The instruction at P branched: C read after its write.
        g.L(taken1);
        load_swapped(r10, qword[rbx + (p + 16)]);
        if (c1 != following) {
            compare_r10(c1);
            g.jne(other1, CodeGenerator::T_NEAR);
            next_half(c1);
            g.L(other1);
        }
        compare_r10(following);
        g.je(guard, CodeGenerator::T_NEAR);
        g.dec(ebp);
        g.jz(done_dynamic, CodeGenerator::T_NEAR);
        g.jmp(c.lookup, CodeGenerator::T_NEAR);

        // The fused instruction branched.
        g.L(taken2);
        g.bswap(r10);
        g.dec(ebp);
        g.jz(done_dynamic, CodeGenerator::T_NEAR);
        compare_r10(c2);
        g.jne(c.lookup);
        jump_to(slot_for(c, c2), c2, true);

        g.L(done_dynamic);
        g.mov(rax, r10);
        g.jmp(c.exit, CodeGenerator::T_NEAR);
        for (int i = 0; i < cold_count; ++i) {
            g.L(cold[i].done);
            g.mov(rax, cold[i].pc);
            g.jmp(c.exit, CodeGenerator::T_NEAR);
        }
    }
};

void flush(TranslationCache& c) {
    clear_table(c);
    c.code_used = c.routines_end;
    ++c.flushes;
}

// The slot of pc if it has one.
BlockEntry* existing_slot(TranslationCache& c, std::uint64_t pc) {
    for (std::size_t i = home_slot(pc); c.taken[i]; i = (i + 1) & (table_slots - 1))
        if (c.table[i].pc == pc) return &c.table[i];
    return nullptr;
}

// Blocks translated together: the one asked for and the successors that ran
// interpreted already, successors first, so that most jumps between them
// are written as direct jumps.
struct Group {
    BlockEntry* slots[group_limit];
    int count;
    BlockEntry* seen[group_limit];
    int seen_count;
    int limit;  // what the cache has room for
};

void gather(TranslationCache& c, const std::uint8_t* m, BlockEntry* slot, Group& group) {
    group.seen[group.seen_count++] = slot;
    const std::uint64_t pc = slot->pc;
    const std::uint32_t p = static_cast<std::uint32_t>(pc) & mask;
    const std::uint32_t q = static_cast<std::uint32_t>(pc + 24) & mask;
    for (std::uint64_t next : {pc + 24, pc + 48, guest_word_at(m, p + 16), guest_word_at(m, q + 16)}) {
        if (group.seen_count == group.limit) break;
        BlockEntry* s = existing_slot(c, next);
        if (!s || s->code != c.miss || c.heat[s - c.table] == 0) continue;
        bool seen = false;
        for (int i = 0; i < group.seen_count; ++i) seen = seen || group.seen[i] == s;
        if (!seen) gather(c, m, s, group);
    }
    group.slots[group.count++] = slot;
}

// Translates the block for the PC of `slot` and its group. Returns its code,
// or null when the cache is full (it is then flushed) or code cannot be
// written (the cache is then marked unavailable).
const void* translate(TranslationCache& c, const std::uint8_t* m, BlockEntry* slot) {
    std::size_t room = std::min((c.code_capacity - c.code_used) / max_block_bytes,
                                (slot_limit - c.slots_taken) / 4);
    if (room == 0) {
        flush(c);
        return nullptr;
    }
    Group group{};
    group.limit = static_cast<int>(std::min<std::size_t>(room, group_limit));
    gather(c, m, slot, group);
    const std::size_t start = c.code_used, end = start + group.limit * max_block_bytes;
    if (!set_code_protection(c, start, end, PROT_READ | PROT_WRITE)) {
        c.unavailable = true;
        return nullptr;
    }
    bool written = true;
    SlotJump slot_jumps[group_limit * 4];
    int slot_jump_count = 0;
    for (int i = 0; i < group.count && written; ++i) {
        Xbyak::CodeGenerator g(max_block_bytes, c.code + c.code_used);
        BlockWriter writer{c, g, slot_jumps, slot_jump_count, {}, 0, {}};
        writer.write(m, group.slots[i]->pc);
        written = Xbyak::GetError() == 0;
        group.slots[i]->code = c.code + c.code_used;
        c.code_used += (g.getSize() + 15) & ~std::size_t{15};
        ++c.translations;
    }
    Xbyak::ClearError();
    // Jumps to blocks of the group written after them (the edges that close
    // loops) become direct jumps over their first bytes.
    for (int i = 0; i < slot_jump_count && written; ++i) {
        if (slot_jumps[i].slot->code == c.miss) continue;
        auto* target = static_cast<const std::uint8_t*>(slot_jumps[i].slot->code);
        auto displacement = static_cast<std::int32_t>(target - (slot_jumps[i].at + 5));
        slot_jumps[i].at[0] = 0xE9;
        std::memcpy(slot_jumps[i].at + 1, &displacement, 4);
    }
    if (!set_code_protection(c, start, end, PROT_READ | PROT_EXEC) || !written) {
        c.unavailable = true;
        return nullptr;
    }
    return slot->code;
}

}  // namespace

bool open_translation_cache(TranslationCache& c, std::size_t code_bytes) {
    c = TranslationCache{};
    c.unavailable = true;
    code_bytes = (code_bytes + page_bytes - 1) & ~(page_bytes - 1);
    std::size_t area_bytes = code_bytes + side_bytes;
    void* area = mmap(nullptr, area_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return false;
    c.area = static_cast<std::uint8_t*>(area);
    c.area_bytes = area_bytes;
    c.code = c.area;
    c.code_capacity = code_bytes;
    c.table = reinterpret_cast<BlockEntry*>(c.area + code_bytes);
    c.taken = reinterpret_cast<std::uint8_t*>(c.table + table_slots);
    c.heat = c.taken + table_slots;
    unsigned eax, ebx, ecx, edx;
    c.byte_swapping_moves = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_MOVBE);
    bool written = code_bytes >= routine_bytes + max_block_bytes && emit_routines(c);
    Xbyak::ClearError();
    if (!written || !set_code_protection(c, 0, code_bytes, PROT_READ | PROT_EXEC)) {
        close_translation_cache(c);
        c.unavailable = true;
        return false;
    }
    c.code_used = c.routines_end;
    clear_table(c);
    c.unavailable = false;
    return true;
}

void close_translation_cache(TranslationCache& c) {
    if (c.area) munmap(c.area, c.area_bytes);
    c = TranslationCache{};
}

std::uint64_t translated_burst(TranslationCache& c, std::uint8_t* m, std::uint64_t pc) {
    if (!c.code && !c.unavailable) open_translation_cache(c, default_translation_cache_bytes);
    std::uint64_t halves = halves_per_burst;
    while (!c.unavailable) {
        BlockEntry* slot = slot_for(c, pc);
        if (!slot) {
            flush(c);
            continue;
        }
        const void* code = slot->code;
        if (code == c.miss) {
            std::uint8_t& heat = c.heat[slot - c.table];
            if (heat < translation_heat || !(code = translate(c, m, slot))) {
                if (heat < translation_heat) ++heat;
                pc = run_wide_halves_on(m, pc, 1);
                if (--halves == 0) return pc;
                continue;
            }
        }
        Exit e = reinterpret_cast<EnterFn>(const_cast<void*>(c.enter))(m, halves, c.table, code);
        if (e.halves == 0) return e.pc;
        pc = e.pc;
        halves = e.halves;
    }
    return run_wide_halves_on(m, pc, halves);
}

#endif
