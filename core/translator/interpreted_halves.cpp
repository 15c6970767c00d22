/*
 * Runs guest half passes through the checking interpreter for the translator's bursts. It can run
 * a fixed count, one fused instruction alone, or a profiled stretch that stops at a hot PC. The
 * stretch records each counted PC's heat in the profile. For PCs that may be baked it also stores
 * fingerprints of the operand words, which planning later compares to find rewritten words.
 */
#include "core/translator/interpreted_halves.h"

#include "core/translator/code_watch.h"

using translator_detail::operand_fingerprints;

std::uint64_t run_wide_halves_on(std::uint8_t* m, std::uint64_t pc, std::uint64_t halves) {
    const BakedWordCheck check;
    for (; halves > 0; --halves) pc = executor_detail::execute_pair<true>(m, pc, check);
    return pc;
}

std::uint64_t run_wide_fused_on(std::uint8_t* m, std::uint64_t pc) {
    const std::uint8_t* insn = m + (static_cast<std::uint32_t>(pc) & guest_address_mask);
    return executor_detail::execute_fused<true>(m, pc, executor_detail::load_operand(insn),
                                                executor_detail::load_operand(insn + 8), BakedWordCheck{});
}

std::uint64_t run_wide_stretch(std::uint8_t* m, std::uint64_t pc, std::uint64_t& halves, PcProfile* profile,
                               std::uint32_t heat) {
    using namespace translator_detail;
    const BakedWordCheck check;
    // The first PC and then every eighth is counted: a hot PC is met again
    // and again at the same place of its loop, or at one of eight.
    while (halves > 0) {
        PcProfile& p = profile[(pc >> 3) & (profile_slots - 1)];
        // A different PC in the slot, or zero heat, restarts the entry's count and fingerprints.
        if (p.pc != pc || p.heat == 0) {
            p.pc = pc;
            p.prints = baking_pc(pc) ? operand_fingerprints(m, static_cast<std::uint32_t>(pc)) : 0;
            p.heat = 0;
        }
        if (p.heat >= heat) break;
        ++p.heat;
        // Each count covers up to eight half passes: with 20 halves left, the runs are 8, 8 and 4.
        const std::uint64_t run = halves < 8 ? halves : 8;
        for (std::uint64_t i = 0; i < run; ++i) pc = executor_detail::execute_pair<true>(m, pc, check);
        halves -= run;
    }
    return pc;
}
