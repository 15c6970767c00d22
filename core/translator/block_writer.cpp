#include "core/translator/block_writer.h"

#define XBYAK_NO_EXCEPTION
#include <xbyak/xbyak.h>

namespace translator_detail {

namespace {

using Xbyak::CodeGenerator;
using Xbyak::Label;

// Xbyak writes into the writable view and measures jumps from there; a jump
// to executable code outside the generator gives it the target's twin in
// that view.
const void* twin(const TranslationCache& c, const void* exec) { return writable_address(c, exec); }

struct GroupWriter {
    GroupWriter(TranslationCache& cache, CodeGenerator& generator, BlockEntry* const* group, const Plan* group_plans,
                int blocks_in_group)
        : c(cache), g(generator), slots(group), plans(group_plans), count(blocks_in_group) {}

    TranslationCache& c;
    CodeGenerator& g;
    BlockEntry* const* slots;
    const Plan* plans;
    int count;

    Label entries[group_limit];
    // Labels and decisions of each block, used again when its taken paths
    // and exits are written after the group's straight-line code.
    struct Block {
        Label taken1, taken2, guard, other1, hit1, hit2;
        bool always1, always2, same1, same2, fusible, continues;
    };
    Block blocks[group_limit];
    // Exits at a known PC with the burst complete.
    struct Done {
        Label label;
        std::uint64_t pc;
    };
    Done dones[group_limit * 4];
    int done_count = 0;
    Label done_dynamic;  // burst complete at the PC in r10
    // Second looks of run-time store checks at addresses that are not
    // 8-aligned: the word after also counts.
    struct Straddle {
        Label look, back;
        Label* hit;
    };
    Straddle straddles[group_limit * 2];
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
    // Leaves to `hit` when the store at B would touch a marked word.
    void check_store(const Operand& b, const Xbyak::Reg32& dynamic, Label& hit) {
        using namespace Xbyak::util;
        if (b.baked) {
            const int entry = static_cast<int>(b.address() >> 3) * 2;
            if (b.address() & 7)
                g.cmp(dword[r13 + entry], 0);
            else
                g.cmp(word[r13 + entry], 0);
            g.jne(hit, CodeGenerator::T_NEAR);
            return;
        }
        Straddle& s = straddles[straddle_count++];
        s.hit = &hit;
        g.mov(esi, dynamic);
        g.shr(esi, 3);
        g.cmp(word[r13 + rsi * 2], 0);
        g.jne(hit, CodeGenerator::T_NEAR);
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
    // subtracted from itself only the 0 is stored. After the loads, a log
    // that moved on since the block was entered leaves to `hit` too: the
    // loads may have seen a store made after a rewrite of baked code.
    void subtract(const Operand& a, const Xbyak::Reg32& a_reg, const Operand& b, const Xbyak::Reg32& b_reg,
                  Label& hit) {
        using namespace Xbyak::util;
        const Xbyak::Reg64 a64(a_reg.getIdx()), b64(b_reg.getIdx());
        if (self_subtraction(a, b)) {
            check_store(b, b_reg, hit);
            g.mov(word_at(b, b64), 0);
            return;
        }
        load_swapped(rdx, word_at(b, b64));
        load_swapped(rsi, word_at(a, a64));
        g.cmp(qword[r13 + log_count_offset], r14);
        g.jne(hit, CodeGenerator::T_NEAR);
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

    Label& done_at(std::uint64_t pc) {
        for (int i = 0; i < done_count; ++i)
            if (dones[i].pc == pc) return dones[i].label;
        Done& d = dones[done_count++];
        d.pc = pc;
        return d.label;
    }

    int group_index(std::uint64_t pc) const {
        for (int i = 0; i < count; ++i)
            if (slots[i]->pc == pc) return i;
        return -1;
    }

    // Jumps to pc's block: inside the group, an existing block, or through
    // the code word of pc's slot (the miss routine until pc has a block,
    // which then leaves with pc in r10). Nothing when `falls_into` is the
    // block written next. `pc_in_r10` when it is already there.
    void jump_to(std::uint64_t pc, int falls_into, bool pc_in_r10) {
        using namespace Xbyak::util;
        const int j = group_index(pc);
        if (j >= 0) {
            if (j != falls_into) g.jmp(entries[j], CodeGenerator::T_NEAR);
            return;
        }
        BlockEntry* slot = slot_for(c, pc);
        if (!pc_in_r10) g.mov(r10, pc);
        if (!slot) {
            g.jmp(twin(c, c.lookup), CodeGenerator::T_NEAR);
        } else if (has_block(c, slot)) {
            g.jmp(twin(c, slot->code), CodeGenerator::T_NEAR);
        } else {
            g.jmp(qword[r12 + static_cast<int>((slot - c.table) * sizeof(BlockEntry) + offsetof(BlockEntry, code))]);
        }
    }

    // End of the half pass, continuing at a PC known now; written last in
    // block i's straight-line code when `last`.
    void next_half(std::uint64_t pc, int i, bool last) {
        using namespace Xbyak::util;
        g.dec(ebp);
        g.jz(done_at(pc), CodeGenerator::T_NEAR);
        jump_to(pc, last ? i + 1 : -1, false);
    }

    // Block i's instruction at P branched: C read after its write (the
    // block's own stores never touch a baked C). `inline_code` when this is
    // written straight after the instruction.
    void branched1(int i, bool inline_code, bool last) {
        using namespace Xbyak::util;
        Block& k = blocks[i];
        const std::uint64_t pc = slots[i]->pc, following = pc + 24;
        const std::uint32_t p = static_cast<std::uint32_t>(pc) & mask;
        const Operand& c1 = plans[i].words[2];
        if (c1.baked) {
            if (c1.value != following)
                next_half(c1.value, i, last);
            else if (!inline_code)
                g.jmp(k.guard, CodeGenerator::T_NEAR);
            return;
        }
        load_swapped(r10, qword[rbx + (p + 16)]);
        if (c1.value != following) {
            compare_r10(c1.value);
            g.jne(k.other1, CodeGenerator::T_NEAR);
            next_half(c1.value, i, false);
            g.L(k.other1);
        }
        compare_r10(following);
        g.je(k.guard, CodeGenerator::T_NEAR);
        g.dec(ebp);
        g.jz(done_dynamic, CodeGenerator::T_NEAR);
        g.jmp(twin(c, c.lookup), CodeGenerator::T_NEAR);
    }

    // Block i's fused instruction branched, to C read before its write.
    void branched2(int i, bool last) {
        using namespace Xbyak::util;
        const Operand& c2 = plans[i].words[5];
        if (c2.baked) {
            next_half(c2.value, i, last);
            return;
        }
        g.bswap(r10);
        g.dec(ebp);
        g.jz(done_dynamic, CodeGenerator::T_NEAR);
        compare_r10(c2.value);
        g.jne(twin(c, c.lookup));
        jump_to(c2.value, -1, true);
    }

    // Block i's path when its instructions fall through, ending where the
    // next block of the group starts when execution continues there.
    void write_straight(int i) {
        using namespace Xbyak::util;
        Block& k = blocks[i];
        const std::uint64_t pc = slots[i]->pc, following = pc + 24;
        const std::uint32_t p = static_cast<std::uint32_t>(pc) & mask;
        const std::uint32_t q = static_cast<std::uint32_t>(following) & mask;
        const Operand &a1 = plans[i].words[0], &b1 = plans[i].words[1], &c1 = plans[i].words[2];
        const Operand &a2 = plans[i].words[3], &b2 = plans[i].words[4], &c2 = plans[i].words[5];
        k.always1 = self_subtraction(a1, b1);
        k.always2 = self_subtraction(a2, b2);
        // Both outcomes continue at the same place: no branch at all.
        k.same1 = c1.baked && c1.value == following;
        k.same2 = c2.baked && c2.value == pc + 48;
        // Fused only when B lies outside P .. P + 48, i.e. b - q + 24 > 48 in
        // 32-bit arithmetic on reduced addresses; a baked B decides it now.
        k.fusible = !b1.baked || b1.address() - q + 24 > 48;

        g.L(entries[i]);
        if (!a1.baked) load_operand(eax, p);
        if (!b1.baked) load_operand(ecx, p + 8);
        subtract(a1, eax, b1, ecx, k.hit1);
        k.continues = true;
        if (k.always1) {
            k.continues = !c1.baked || c1.value == following;
            branched1(i, true, !k.continues);
        } else if (!k.same1) {
            g.test(rdx, rdx);
            g.jle(k.taken1, CodeGenerator::T_NEAR);
        }
        if (!k.continues) return;

        // Continued at P + 24.
        g.L(k.guard);
        Label no_fuse;
        if (!b1.baked) {
            g.lea(esi, ptr[rcx + static_cast<std::int32_t>(24u - q)]);
            g.cmp(esi, 48);
            g.jbe(no_fuse, CodeGenerator::T_NEAR);
        }
        if (k.fusible) {
            // The guard proves that the write missed the operands at P + 24,
            // so reading them now gives what a fetch before the write gave.
            const bool last = b1.baked;
            if (!a2.baked) load_operand(r8d, q);
            if (!b2.baked) load_operand(r9d, q + 8);
            if (!c2.baked) g.mov(r10, qword[rbx + (q + 16)]);  // early target, still big-endian
            subtract(a2, r8d, b2, r9d, k.hit2);
            if (k.always2) {
                branched2(i, last);
            } else {
                if (!k.same2) {
                    g.test(rdx, rdx);
                    g.jle(k.taken2, CodeGenerator::T_NEAR);
                }
                next_half(pc + 48, i, last);
            }
        }
        if (!b1.baked) g.L(no_fuse);
        if (!b1.baked || !k.fusible) next_half(following, i, true);
    }

    void write_taken(int i) {
        Block& k = blocks[i];
        if (!k.always1 && !k.same1) {
            g.L(k.taken1);
            branched1(i, false, false);
        }
        if (k.continues && k.fusible && !k.always2 && !k.same2) {
            g.L(k.taken2);
            branched2(i, false);
        }
    }

    // A store about to hit a marked word, or loads that may have seen a
    // store after a rewrite: leave before the store, so that the
    // interpreter runs the rest of the half pass.
    void write_hits(int i) {
        using namespace Xbyak::util;
        Block& k = blocks[i];
        g.L(k.hit1);
        g.mov(r10, slots[i]->pc);
        g.jmp(twin(c, c.hit_first), CodeGenerator::T_NEAR);
        if (k.continues && k.fusible) {
            g.L(k.hit2);
            g.mov(r10, slots[i]->pc);
            g.jmp(twin(c, c.hit_fused), CodeGenerator::T_NEAR);
        }
    }

    void write() {
        using namespace Xbyak::util;
        for (int i = 0; i < count; ++i) write_straight(i);
        for (int i = 0; i < count; ++i) write_taken(i);
        g.L(done_dynamic);
        g.mov(rax, r10);
        g.jmp(twin(c, c.exit), CodeGenerator::T_NEAR);
        for (int i = 0; i < done_count; ++i) {
            g.L(dones[i].label);
            g.mov(rax, dones[i].pc);
            g.jmp(twin(c, c.exit), CodeGenerator::T_NEAR);
        }
        for (int i = 0; i < count; ++i) write_hits(i);
        for (int i = 0; i < straddle_count; ++i) {
            g.L(straddles[i].look);
            g.cmp(word[r13 + rsi * 2 + 2], 0);
            g.jne(*straddles[i].hit, CodeGenerator::T_NEAR);
            g.jmp(straddles[i].back, CodeGenerator::T_NEAR);
        }
    }
};

}  // namespace

bool emit_routines(TranslationCache& c) {
    using namespace Xbyak::util;
    CodeGenerator g(routine_bytes, c.writable);
    auto here = [&] { return static_cast<const void*>(exec_address(c, g.getCurr())); };
    Label exit, leave, miss;
    c.enter = here();
    g.push(rbx);
    g.push(rbp);
    g.push(r12);
    g.push(r13);
    g.push(r14);
    g.mov(rbx, rdi);
    g.mov(ebp, esi);
    g.mov(r12, rdx);
    g.mov(r13, r8);
    g.mov(r14, r9);
    g.jmp(rcx);

    g.L(exit);
    c.exit = here();
    g.mov(edx, ebp);
    g.L(leave);
    g.pop(r14);
    g.pop(r13);
    g.pop(r12);
    g.pop(rbp);
    g.pop(rbx);
    g.ret();

    g.L(miss);
    c.miss = here();
    g.mov(rax, r10);
    g.jmp(exit);

    c.hit_first = here();
    g.mov(rax, r10);
    g.mov(edx, ebp);
    g.bts(rdx, 32);
    g.jmp(leave);

    c.hit_fused = here();
    g.mov(rax, r10);
    g.mov(edx, ebp);
    g.bts(rdx, 33);
    g.jmp(leave);

    g.align(16);
    c.lookup = here();
    g.mov(rax, 0x9E3779B97F4A7C15ull);
    g.imul(rax, r10);
    g.shr(rax, 64 - table_bits);
    g.shl(rax, 4);
    g.cmp(qword[r12 + rax], r10);
    g.jne(miss);
    g.jmp(qword[r12 + rax + 8]);
    g.align(16);
    c.routines_end = g.getSize();
    const bool written = Xbyak::GetError() == 0;
    Xbyak::ClearError();
    return written;
}

bool write_group(TranslationCache& c, BlockEntry* const* slots, const Plan* plans, int count, const void** entries) {
    CodeGenerator g(static_cast<std::size_t>(count) * max_block_bytes, c.writable + c.code_used);
    GroupWriter writer(c, g, slots, plans, count);
    writer.write();
    const bool written = Xbyak::GetError() == 0 && !g.hasUndefinedLabel();
    Xbyak::ClearError();
    if (!written) return false;
    for (int i = 0; i < count; ++i) entries[i] = exec_address(c, writer.entries[i].getAddress());
    c.code_used += (g.getSize() + 15) & ~std::size_t{15};
    return true;
}

}  // namespace translator_detail
