// One instruction at a time, exactly as the burst executor runs it: a core's
// cursor remembers where in its burst it stands (pass, position in the pass,
// operands fetched ahead for a fused instruction), so a run may stop after
// any instruction and go on later as if it never had.
#pragma once

#include <cstdint>

#include "core/executor.h"

struct CoreCursor {
    std::uint64_t pc = 0;  // the next instruction, at the build's width, unreduced
    int pass = 0;          // passes finished in this burst
    int slot = 0;          // the next instruction's position in its pass
    bool fused = false;    // it runs fused, with the operands below
    std::uint32_t next_a = 0, next_b = 0;
};

// What one instruction did.
struct Executed {
    std::uint64_t pc;
    std::uint32_t a, b;  // the operand addresses used (reduced)
    std::uint64_t c;     // the C operand: the target used, or as it stands
    std::int64_t before, after;  // the word at B
    bool branched;
};

namespace stepper_detail {

enum class Fetch { early, late, prefetching, fused };

// Positions in a pass before the optional fused instruction: engine64 runs
// two halves of [prefetching, fused?], the narrow pass
// [early, late, late, prefetching, fused?].
template <bool Wide>
inline constexpr int slots_per_pass = Wide ? 2 : 4;

template <bool Wide>
inline Fetch fetch_of(const CoreCursor& k) {
    if (k.fused) return Fetch::fused;
    if (Wide || k.slot == 3) return Fetch::prefetching;
    return k.slot == 0 ? Fetch::early : Fetch::late;
}

}  // namespace stepper_detail

inline bool burst_finished(const CoreCursor& k) { return k.pass == passes_per_burst; }

// Starts a burst at pc.
inline void begin_burst(CoreCursor& k, std::uint64_t pc) { k = CoreCursor{pc}; }

// Runs the cursor's next instruction on m and advances the cursor.
template <bool Wide>
inline void step_instruction(std::uint8_t* m, CoreCursor& k, Executed& e) {
    using namespace executor_detail;
    using stepper_detail::Fetch;
    const auto pc = static_cast<guest_pc<Wide>>(k.pc);
    const std::uint8_t* insn = m + (static_cast<std::uint32_t>(pc) & guest_address_mask);
    const Fetch fetch = stepper_detail::fetch_of<Wide>(k);
    std::uint32_t a, b;
    if (fetch == Fetch::fused) {
        a = k.next_a;
        b = k.next_b;
    } else {
        a = load_operand(insn);
        b = load_operand(insn + 8);
    }
    const bool early = fetch == Fetch::early || fetch == Fetch::fused;
    guest_pc<Wide> target{};
    if (early) target = load_target<Wide>(insn + 16);
    const std::uint64_t before = load_word(m + b);
    const std::uint64_t r = before - load_word(m + a);
    const guest_pc<Wide> following = pc + 24;
    const std::uint32_t q = static_cast<std::uint32_t>(following) & guest_address_mask;
    if (fetch == Fetch::prefetching) {
        k.next_a = load_operand(m + q);
        k.next_b = load_operand(m + q + 8);
    }
    store_word(m + b, r);
    if (!early) target = load_target<Wide>(insn + 16);
    const bool branched = static_cast<std::int64_t>(r) <= 0;
    const guest_pc<Wide> next = branched ? target : following;
    e = {pc, a, b, target, static_cast<std::int64_t>(before), static_cast<std::int64_t>(r), branched};
    k.pc = next;
    // As execute_prefetching: b outside P .. P + 48 when nothing wraps.
    if (fetch == Fetch::prefetching && next == following && b - q + 24 > 48) {
        k.fused = true;
        return;
    }
    k.fused = false;
    if (++k.slot == stepper_detail::slots_per_pass<Wide>) {
        k.slot = 0;
        ++k.pass;
    }
}

// Runs the rest of the cursor's burst with the executor's own instruction
// steps, asking stop_before(pc) ahead of each instruction. When it answers
// yes, the cursor holds that instruction, not yet run, and the result is
// true; false when the burst ran to its end.
template <bool Wide, class StopBefore>
inline bool run_burst_until(std::uint8_t* m, CoreCursor& k, StopBefore&& stop_before) {
    using namespace executor_detail;
    // Up to the start of a pass one step at a time.
    Executed e;
    while (!burst_finished(k) && (k.slot != 0 || k.fused)) {
        if (stop_before(k.pc)) return true;
        step_instruction<Wide>(m, k, e);
    }
    auto pc = static_cast<guest_pc<Wide>>(k.pc);
    // The instruction at a slot that may run fused after it.
    auto pair = [&](int pass, int slot) {
        if (stop_before(pc)) {
            k = CoreCursor{pc, pass, slot};
            return true;
        }
        bool fuse;
        std::uint32_t next_a, next_b;
        pc = execute_prefetching<Wide>(m, pc, fuse, next_a, next_b);
        if (!fuse) return false;
        if (stop_before(pc)) {
            k = CoreCursor{pc, pass, slot, true, next_a, next_b};
            return true;
        }
        pc = execute_fused<Wide>(m, pc, next_a, next_b);
        return false;
    };
    auto plain = [&](int pass, int slot, auto run) {
        if (stop_before(pc)) {
            k = CoreCursor{pc, pass, slot};
            return true;
        }
        pc = run(pc);
        return false;
    };
    for (int pass = k.pass; pass < passes_per_burst; ++pass) {
        if constexpr (Wide) {
            if (pair(pass, 0) || pair(pass, 1)) return true;
        } else {
            if (plain(pass, 0, [&](guest_pc<false> p) { return execute<false, true>(m, p); }) ||
                plain(pass, 1, [&](guest_pc<false> p) { return execute<false, false>(m, p); }) ||
                plain(pass, 2, [&](guest_pc<false> p) { return execute<false, false>(m, p); }) || pair(pass, 3))
                return true;
        }
    }
    k = CoreCursor{pc, passes_per_burst, 0};
    return false;
}
