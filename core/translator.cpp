#include "core/translator.h"

#include <sys/mman.h>

#include <atomic>
#include <mutex>

#include "core/guest_memory.h"

// The map of baked words and the log of rewritten ones serve every width:
// the interpreted half passes of engine64 report their stores to them.
std::uint8_t* baked_word_map = nullptr;

namespace {

// A word's byte in the map: bit 0 while some block may have it baked, bit 1
// once it is read at run time for good, bits 2..7 a stamp of when a store
// last hit it (0: never).
constexpr std::uint8_t baked_mark = 1;
constexpr std::uint8_t run_time_mark = 2;
constexpr int stamp_shift = 2;
// Stamps 1..63 follow the log's count, one step per 512 logged words. A word
// hit again within a step or two (a pointer the program keeps advancing, a
// return jump) is read at run time from then on; code loaded again much
// later (a program loaded over an old one) is baked again.
constexpr int stamp_step_bits = 9;
constexpr unsigned stamp_count = 63;

// The last rewritten words, by the count of words logged before them.
constexpr std::size_t log_size = 4096;
std::mutex log_writers;
std::atomic<std::uint64_t> log_written{0};
std::atomic<std::uint32_t> log_words[log_size];

std::uint8_t stamp_now(std::uint64_t logged) {
    return static_cast<std::uint8_t>(1 + (logged >> stamp_step_bits) % stamp_count);
}

// Clears the baked mark of map entry i, stamps the hit (or marks the word for
// run-time reads when the last hit was recent) and logs the word. Nothing
// happens when the word is not marked. Callers hold log_writers.
void unbake(std::uint32_t i) {
    std::uint8_t* at = baked_word_map + i;
    const std::uint64_t n = log_written.load(std::memory_order_relaxed);
    const std::uint8_t now = stamp_now(n);
    std::uint8_t marks = __atomic_load_n(at, __ATOMIC_RELAXED), next;
    do {
        if (!(marks & baked_mark)) return;
        const std::uint8_t then = static_cast<std::uint8_t>(marks >> stamp_shift);
        const bool recent = then != 0 && (then == now || then % stamp_count + 1 == now);
        next = recent ? run_time_mark : static_cast<std::uint8_t>(now << stamp_shift);
    } while (!__atomic_compare_exchange_n(at, &marks, next, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
    log_words[n % log_size].store(i * 8, std::memory_order_relaxed);
    log_written.store(n + 1, std::memory_order_release);
}

}  // namespace

void note_code_store(std::uint32_t b) {
    std::lock_guard<std::mutex> hold(log_writers);
    unbake(b >> 3);
    if (b & 7) unbake((b >> 3) + 1);
}

#if defined(__x86_64__)

#include <cpuid.h>

#include <algorithm>
#include <cstring>

#define XBYAK_NO_EXCEPTION
#include <xbyak/xbyak.h>

#include "core/executor.h"

namespace {

constexpr int table_bits = 17;
constexpr std::size_t table_slots = std::size_t{1} << table_bits;
constexpr std::size_t slot_limit = table_slots / 2;  // keeps probe chains short
constexpr std::size_t side_bytes = table_slots * (sizeof(BlockEntry) + sizeof(std::uint64_t) + 2);
constexpr std::size_t routine_bytes = 512;
// Bound on one block's code (its longest form is about 400 bytes).
constexpr std::size_t max_block_bytes = 768;
// Half passes interpreted at a PC before it is translated.
constexpr std::uint8_t translation_heat = 4;
// Blocks translated at once at most.
constexpr int group_limit = 16;
constexpr std::size_t page_bytes = 4096;
constexpr std::uint32_t mask = guest_address_mask;
constexpr int halves_per_burst = 2 * passes_per_burst;
// What an invalidated block's first bytes become: mov r10, PC; jmp look-up.
constexpr std::size_t stub_bytes = 15;
constexpr std::size_t map_bytes = (std::size_t{guest_memory_size} + guest_memory_slack) / 8;

// The map, made once for the process. Null when it cannot be had.
std::uint8_t* map_baked_words() {
    static std::uint8_t* const map = [] {
        void* area = mmap(nullptr, map_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        auto* made = area == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(area);
        __atomic_store_n(&baked_word_map, made, __ATOMIC_RELEASE);
        return made;
    }();
    return map;
}

// Register use inside generated code:
//   rbx  guest memory          ebp  half passes left in the burst
//   r12  block table           r13  map of baked words
//   r10  a PC on its way to the look-up
// rax, rcx, rdx, rsi, r8, r9 and r11 are scratch.
struct Exit {
    std::uint64_t pc;
    // Low half: half passes left, 0 when the burst is complete. A flag above
    // them: a store of the block at pc was about to hit a baked word.
    std::uint64_t halves;
};
constexpr std::uint64_t hit_first_flag = std::uint64_t{1} << 32;
constexpr std::uint64_t hit_fused_flag = std::uint64_t{1} << 33;
using EnterFn = Exit (*)(std::uint8_t* m, std::uint64_t halves, BlockEntry* table, const void* code,
                         const std::uint8_t* map);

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

// The slot of pc if it has one.
BlockEntry* existing_slot(TranslationCache& c, std::uint64_t pc) {
    for (std::size_t i = home_slot(pc); c.taken[i]; i = (i + 1) & (table_slots - 1))
        if (c.table[i].pc == pc) return &c.table[i];
    return nullptr;
}

void clear_table(TranslationCache& c) {
    for (std::size_t i = 0; i < table_slots; ++i) c.table[i] = {0, c.miss};
    std::memset(c.taken, 0, table_slots);
    c.slots_taken = 0;
}

void flush(TranslationCache& c) {
    clear_table(c);
    c.code_used = c.routines_end;
    ++c.flushes;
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

// Whether the aligned operand word at w may be baked: outside the device
// register pages and not marked for run-time reads.
bool bakeable_word(std::uint32_t w) {
    if (w >= device_register_area_start && w < device_register_area_end) return false;
    return !(__atomic_load_n(baked_word_map + (w >> 3), __ATOMIC_RELAXED) & run_time_mark);
}

// The enter, exit, miss, hit and look-up routines at the start of the code area.
bool emit_routines(TranslationCache& c) {
    using namespace Xbyak::util;
    Xbyak::CodeGenerator g(routine_bytes, c.code);
    Xbyak::Label exit, leave, miss;
    c.enter = g.getCurr();
    g.push(rbx);
    g.push(rbp);
    g.push(r12);
    g.push(r13);
    g.mov(rbx, rdi);
    g.mov(ebp, esi);
    g.mov(r12, rdx);
    g.mov(r13, r8);
    g.jmp(rcx);

    g.L(exit);
    c.exit = g.getCurr();
    g.mov(edx, ebp);
    g.L(leave);
    g.pop(r13);
    g.pop(r12);
    g.pop(rbp);
    g.pop(rbx);
    g.ret();

    g.L(miss);
    c.miss = g.getCurr();
    g.mov(rax, r10);
    g.jmp(exit);

    c.hit_first = g.getCurr();
    g.mov(rax, r10);
    g.mov(edx, ebp);
    g.bts(rdx, 32);
    g.jmp(leave);

    c.hit_fused = g.getCurr();
    g.mov(rax, r10);
    g.mov(edx, ebp);
    g.bts(rdx, 33);
    g.jmp(leave);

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

// A baked word and the value the block holds for it.
struct BakedWord {
    std::uint32_t address;
    std::uint64_t value;
};

// One operand word of a block: baked (its value is a constant of the code)
// or read from guest memory each time the block runs.
struct Operand {
    bool baked;
    std::uint64_t value;  // as read at translation time
    std::uint32_t address() const { return static_cast<std::uint32_t>(value) & mask; }
};

// A byte for each of the six operand words at p: what a later look compares
// to tell the words that the program rewrites while it runs them.
std::uint64_t operand_fingerprints(const std::uint8_t* m, std::uint32_t p) {
    std::uint64_t prints = 0;
    for (int i = 0; i < 6; ++i) {
        std::uint64_t w = guest_word_at(m, p + 8 * i);
        w ^= w >> 32;
        w ^= w >> 16;
        w ^= w >> 8;
        prints |= (w & 0xFF) << (8 * i);
    }
    return prints;
}

// The six operand words of the half pass at pc: A, B, C at P, then at P + 24.
struct Plan {
    Operand words[6];
};

// Whether the half pass at pc may bake its words: only blocks at 8-aligned
// PCs inside guest memory do, so that a word of the map names the six PCs
// whose blocks may hold it.
bool baking_pc(std::uint64_t pc) { return (pc & 7) == 0 && pc <= guest_memory_size - 48; }

// Chooses which words to bake, marks them in the map and reads them. Words
// that differ from their fingerprints of the PC's first interpreted run are
// being rewritten by the program and stay run-time reads.
Plan make_plan(const std::uint8_t* m, std::uint64_t pc, std::uint64_t first_seen, BakedWord* baked,
               int& baked_count) {
    Plan plan{};
    const std::uint32_t p = static_cast<std::uint32_t>(pc) & mask;
    const std::uint64_t changed = baking_pc(pc) ? operand_fingerprints(m, p) ^ first_seen : ~std::uint64_t{0};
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
    for (int i = 0; i < 6; ++i) {
        if (!plan.words[i].baked) continue;
        // Marked before the read: a store that misses the mark came before it.
        const std::uint32_t w = p + 8 * i;
        __atomic_fetch_or(baked_word_map + (w >> 3), baked_mark, __ATOMIC_SEQ_CST);
        plan.words[i].value = guest_word_at(m, w);
        baked[baked_count++] = {w, plan.words[i].value};
    }
    return plan;
}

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
    // Second looks of run-time store checks at addresses that are not
    // 8-aligned: the word after also counts.
    struct Straddle {
        Xbyak::Label look, back;
        Xbyak::Label* hit;
    };
    Straddle straddles[2];
    int straddle_count = 0;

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
    // The data word an A or B operand names: a constant address when baked,
    // else the one loaded into `dynamic`.
    Xbyak::Address word_at(const Operand& o, const Xbyak::Reg64& dynamic) {
        using namespace Xbyak::util;
        if (o.baked) return qword[rbx + static_cast<int>(o.address())];
        return qword[rbx + dynamic];
    }
    // Stores rdx (kept).
    void store_result(const Xbyak::Address& to) {
        using namespace Xbyak::util;
        if (c.byte_swapping_moves) {
            g.movbe(to, rdx);
        } else {
            g.mov(rsi, rdx);
            g.bswap(rsi);
            g.mov(to, rsi);
        }
    }
    // Leaves to `hit` when the store at B would touch a baked word.
    void check_store(const Operand& b, const Xbyak::Reg32& dynamic, Xbyak::Label& hit) {
        using namespace Xbyak::util;
        using Xbyak::CodeGenerator;
        if (b.baked) {
            const int entry = static_cast<int>(b.address() >> 3);
            if (b.address() & 7)
                g.test(word[r13 + entry], 0x0101);
            else
                g.test(byte[r13 + entry], baked_mark);
            g.jnz(hit, CodeGenerator::T_NEAR);
            return;
        }
        Straddle& s = straddles[straddle_count++];
        s.hit = &hit;
        g.mov(esi, dynamic);
        g.shr(esi, 3);
        g.test(byte[r13 + rsi], baked_mark);
        g.jnz(hit, CodeGenerator::T_NEAR);
        g.test(dynamic.cvt8(), 7);
        g.jnz(s.look, CodeGenerator::T_NEAR);
        g.L(s.back);
    }
    // Whether the instruction subtracts a word from itself: the result is
    // 0 and it always branches (the jump idiom).
    static bool self_subtraction(const Operand& a, const Operand& b) {
        return a.baked && b.baked && a.address() == b.address();
    }
    // rdx = word(b) - word(a), checked, stored to word(b); for a word
    // subtracted from itself only the 0 is stored.
    void subtract(const Operand& a, const Xbyak::Reg32& a_reg, const Operand& b, const Xbyak::Reg32& b_reg,
                  Xbyak::Label& hit) {
        using namespace Xbyak::util;
        const Xbyak::Reg64 a64(a_reg.getIdx()), b64(b_reg.getIdx());
        if (self_subtraction(a, b)) {
            check_store(b, b_reg, hit);
            g.mov(word_at(b, b64), 0);
            return;
        }
        load_swapped(rdx, word_at(b, b64));
        load_swapped(rsi, word_at(a, a64));
        g.sub(rdx, rsi);
        check_store(b, b_reg, hit);
        store_result(word_at(b, b64));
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

    void write(const Plan& plan, std::uint64_t pc) {
        using namespace Xbyak::util;
        using Xbyak::CodeGenerator;
        const std::uint32_t p = static_cast<std::uint32_t>(pc) & mask;
        const std::uint64_t following = pc + 24;
        const std::uint32_t q = static_cast<std::uint32_t>(following) & mask;
        const Operand &a1 = plan.words[0], &b1 = plan.words[1], &c1 = plan.words[2];
        const Operand &a2 = plan.words[3], &b2 = plan.words[4], &c2 = plan.words[5];
        Xbyak::Label guard, no_fuse, taken1, taken2, other1, hit1, hit2;
        const bool always1 = self_subtraction(a1, b1), always2 = self_subtraction(a2, b2);
        // Fused only when B lies outside P .. P + 48, i.e. b - q + 24 > 48 in
        // 32-bit arithmetic on reduced addresses; a baked B decides it now.
        const bool fusible = !b1.baked || b1.address() - q + 24 > 48;

        // The instruction at P branched: C read after its write (the
        // block's own stores never touch a baked C). `inline_code` when this
        // is written straight after the instruction.
        auto branched1 = [&](bool inline_code) {
            if (c1.baked) {
                if (c1.value != following)
                    next_half(c1.value);
                else if (!inline_code)
                    g.jmp(guard, CodeGenerator::T_NEAR);
                return;
            }
            load_swapped(r10, qword[rbx + (p + 16)]);
            if (c1.value != following) {
                compare_r10(c1.value);
                g.jne(other1, CodeGenerator::T_NEAR);
                next_half(c1.value);
                g.L(other1);
            }
            compare_r10(following);
            g.je(guard, CodeGenerator::T_NEAR);
            g.dec(ebp);
            g.jz(done_dynamic, CodeGenerator::T_NEAR);
            g.jmp(c.lookup, CodeGenerator::T_NEAR);
        };
        // The fused instruction branched, to C read before its write.
        auto branched2 = [&] {
            if (c2.baked) {
                next_half(c2.value);
                return;
            }
            g.bswap(r10);
            g.dec(ebp);
            g.jz(done_dynamic, CodeGenerator::T_NEAR);
            compare_r10(c2.value);
            g.jne(c.lookup);
            jump_to(slot_for(c, c2.value), c2.value, true);
        };

        // The instruction at P, late target.
        if (!a1.baked) load_operand(eax, p);
        if (!b1.baked) load_operand(ecx, p + 8);
        subtract(a1, eax, b1, ecx, hit1);
        // Whether the code continuing at P + 24 is reached.
        bool continues = true;
        if (always1) {
            branched1(true);
            continues = !c1.baked || c1.value == following;
        } else {
            g.test(rdx, rdx);
            g.jle(taken1, CodeGenerator::T_NEAR);
        }

        // Continued at P + 24.
        if (continues) {
            g.L(guard);
            if (!b1.baked) {
                g.lea(esi, ptr[rcx + static_cast<std::int32_t>(24u - q)]);
                g.cmp(esi, 48);
                g.jbe(no_fuse, CodeGenerator::T_NEAR);
            }
            if (fusible) {
                // The guard proves that the write missed the operands at
                // P + 24, so reading them now gives what a fetch before the
                // write gave.
                if (!a2.baked) load_operand(r8d, q);
                if (!b2.baked) load_operand(r9d, q + 8);
                if (!c2.baked) g.mov(r10, qword[rbx + (q + 16)]);  // early target, still big-endian
                subtract(a2, r8d, b2, r9d, hit2);
                if (always2) {
                    branched2();
                } else {
                    g.test(rdx, rdx);
                    g.jle(taken2, CodeGenerator::T_NEAR);
                    next_half(pc + 48);
                }
            }
            if (!b1.baked) g.L(no_fuse);
            if (!b1.baked || !fusible) next_half(following);
        }
        if (!always1) {
            g.L(taken1);
            branched1(false);
        }
        if (continues && fusible && !always2) {
            g.L(taken2);
            branched2();
        }

        g.L(done_dynamic);
        g.mov(rax, r10);
        g.jmp(c.exit, CodeGenerator::T_NEAR);
        for (int i = 0; i < cold_count; ++i) {
            g.L(cold[i].done);
            g.mov(rax, cold[i].pc);
            g.jmp(c.exit, CodeGenerator::T_NEAR);
        }
        // A store about to hit a baked word: leave before it, so that the
        // interpreter runs the rest of the half pass.
        g.L(hit1);
        g.mov(r10, pc);
        g.jmp(c.hit_first, CodeGenerator::T_NEAR);
        if (continues && fusible) {
            g.L(hit2);
            g.mov(r10, pc);
            g.jmp(c.hit_fused, CodeGenerator::T_NEAR);
        }
        for (int i = 0; i < straddle_count; ++i) {
            g.L(straddles[i].look);
            g.test(byte[r13 + rsi + 1], baked_mark);
            g.jnz(*straddles[i].hit, CodeGenerator::T_NEAR);
            g.jmp(straddles[i].back, CodeGenerator::T_NEAR);
        }
    }
};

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
    BakedWord baked[group_limit * 6];
    int baked_count = 0;
    for (int i = 0; i < group.count && written; ++i) {
        Xbyak::CodeGenerator g(max_block_bytes, c.code + c.code_used);
        BlockWriter writer{c, g, slot_jumps, slot_jump_count, {}, 0, {}, {}, 0};
        const std::uint64_t pc = group.slots[i]->pc;
        writer.write(make_plan(m, pc, c.first_seen[group.slots[i] - c.table], baked, baked_count), pc);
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
    // A store by another core that raced with the marking shows here; it is
    // logged like any hit, and the log drops the block before it runs.
    for (int i = 0; i < baked_count; ++i)
        if (guest_word_at(m, baked[i].address) != baked[i].value) note_code_store(baked[i].address);
    return slot->code;
}

// Turns a block into a jump to the look-up of its PC, whose slot then has no
// block: jumps already written into it find its replacement. The blocks'
// pages are made writable once for all the drops of a catch-up.
bool drop_block(TranslationCache& c, BlockEntry* slot, bool& writable) {
    if (!writable && !set_code_protection(c, c.routines_end, c.code_used, PROT_READ | PROT_WRITE)) return false;
    writable = true;
    auto* code = static_cast<std::uint8_t*>(const_cast<void*>(slot->code));
    const auto displacement = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(c.lookup) - (code + stub_bytes));
    code[0] = 0x49;  // mov r10, imm64
    code[1] = 0xBA;
    std::memcpy(code + 2, &slot->pc, 8);
    code[10] = 0xE9;  // jmp rel32
    std::memcpy(code + 11, &displacement, 4);
    slot->code = c.miss;
    c.heat[slot - c.table] = 0;
    ++c.invalidations;
    return true;
}

// Drops the blocks that may have baked the word at w: those of the six
// aligned PCs whose half pass covers it.
bool drop_blocks_of_word(TranslationCache& c, std::uint32_t w, bool& writable) {
    for (std::uint64_t pc = w >= 40 ? w - 40 : 0; pc <= w; pc += 8) {
        BlockEntry* slot = existing_slot(c, pc);
        if (slot && slot->code != c.miss && !drop_block(c, slot, writable)) return false;
    }
    return true;
}

// Drops the blocks of the words logged since the cache last looked. A log
// that ran past what it keeps flushes the whole cache. A cache whose code
// cannot be changed is given up (marked unavailable).
void catch_up(TranslationCache& c) {
    const std::uint64_t written = log_written.load(std::memory_order_acquire);
    if (written - c.seen_writes >= log_size) {
        flush(c);
    } else {
        bool writable = false, dropped = true;
        for (std::uint64_t n = c.seen_writes; n < written && dropped; ++n)
            dropped = drop_blocks_of_word(c, log_words[n % log_size].load(std::memory_order_relaxed), writable);
        if (!dropped || (writable && !set_code_protection(c, c.routines_end, c.code_used, PROT_READ | PROT_EXEC)))
            c.unavailable = true;
        // Entries overwritten while they were read.
        if (log_written.load(std::memory_order_acquire) - c.seen_writes >= log_size) flush(c);
    }
    c.seen_writes = written;
}

inline void catch_up_if_written(TranslationCache& c) {
    if (log_written.load(std::memory_order_acquire) != c.seen_writes) catch_up(c);
}

}  // namespace

bool open_translation_cache(TranslationCache& c, std::size_t code_bytes) {
    c = TranslationCache{};
    c.unavailable = true;
    if (!map_baked_words()) return false;
    code_bytes = (code_bytes + page_bytes - 1) & ~(page_bytes - 1);
    std::size_t area_bytes = code_bytes + side_bytes;
    void* area = mmap(nullptr, area_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return false;
    c.area = static_cast<std::uint8_t*>(area);
    c.area_bytes = area_bytes;
    c.code = c.area;
    c.code_capacity = code_bytes;
    c.table = reinterpret_cast<BlockEntry*>(c.area + code_bytes);
    c.first_seen = reinterpret_cast<std::uint64_t*>(c.table + table_slots);
    c.taken = reinterpret_cast<std::uint8_t*>(c.first_seen + table_slots);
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
    c.seen_writes = log_written.load(std::memory_order_acquire);
    c.unavailable = false;
    return true;
}

void close_translation_cache(TranslationCache& c) {
    if (c.area) munmap(c.area, c.area_bytes);
    c = TranslationCache{};
}

void restart_translation(TranslationCache& c) {
    if (c.code && !c.unavailable) flush(c);
    if (baked_word_map) madvise(baked_word_map, map_bytes, MADV_DONTNEED);
    c.seen_writes = log_written.load(std::memory_order_acquire);
}

std::uint64_t translated_burst(TranslationCache& c, std::uint8_t* m, std::uint64_t pc) {
    if (!c.code && !c.unavailable) open_translation_cache(c, default_translation_cache_bytes);
    std::uint64_t halves = halves_per_burst;
    if (!c.unavailable) catch_up_if_written(c);
    while (!c.unavailable) {
        BlockEntry* slot = slot_for(c, pc);
        if (!slot) {
            flush(c);
            continue;
        }
        const void* code = slot->code;
        if (code == c.miss) {
            std::uint8_t& heat = c.heat[slot - c.table];
            bool translated = false;
            if (heat == 0 && baking_pc(pc))
                c.first_seen[slot - c.table] = operand_fingerprints(m, static_cast<std::uint32_t>(pc));
            if (heat < translation_heat)
                ++heat;
            else
                translated = translate(c, m, slot) != nullptr;
            if (!translated) {
                pc = run_wide_halves_on(m, pc, 1);
                --halves;
            }
            catch_up_if_written(c);
            if (halves == 0) return pc;
            continue;  // the slot may be gone after a flush or a drop
        }
        Exit e = reinterpret_cast<EnterFn>(const_cast<void*>(c.enter))(m, halves, c.table, code, baked_word_map);
        pc = e.pc;
        halves = static_cast<std::uint32_t>(e.halves);
        if (e.halves & (hit_first_flag | hit_fused_flag)) {
            pc = (e.halves & hit_first_flag) ? run_wide_halves_on(m, pc, 1) : run_wide_fused_on(m, pc + 24);
            --halves;
            catch_up_if_written(c);
        }
        if (halves == 0) return pc;
    }
    return run_wide_halves_on(m, pc, halves);
}

#endif
