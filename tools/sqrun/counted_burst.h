// A burst of either pass structure that counts its instructions and stops
// when its budget runs out: the executor's own instruction steps, one at a
// time, for runs with an instruction limit.
#pragma once

#include <cstdint>

#include "core/executor.h"

namespace counted_detail {

template <bool Wide>
guest_pc<Wide> counted_pair(std::uint8_t* m, guest_pc<Wide> pc, std::uint64_t& budget) {
    using namespace executor_detail;
    bool fuse;
    std::uint32_t next_a, next_b;
    pc = execute_prefetching<Wide>(m, pc, fuse, next_a, next_b);
    --budget;
    if (fuse && budget > 0) {
        pc = execute_fused<Wide>(m, pc, next_a, next_b);
        --budget;
    }
    return pc;
}

}  // namespace counted_detail

// Runs one burst from pc as run_burst_on<Wide> does, but ends as soon as
// `budget` instructions have run (budget counts down; at least 1). Returns
// where the core continues: the next instruction to run.
template <bool Wide>
guest_pc<Wide> run_counted_burst(std::uint8_t* m, guest_pc<Wide> pc, std::uint64_t& budget) {
    using namespace executor_detail;
    using counted_detail::counted_pair;
    for (int pass = 0; pass < passes_per_burst && budget > 0; ++pass) {
        if constexpr (Wide) {
            pc = counted_pair<true>(m, pc, budget);
            if (budget > 0) pc = counted_pair<true>(m, pc, budget);
        } else {
            pc = execute<false, true>(m, pc);
            if (--budget == 0) break;
            pc = execute<false, false>(m, pc);
            if (--budget == 0) break;
            pc = execute<false, false>(m, pc);
            if (--budget == 0) break;
            pc = counted_pair<false>(m, pc, budget);
        }
    }
    return pc;
}

// The most instructions one burst runs (the narrow pass: five).
inline constexpr std::uint64_t max_burst_instructions = 5 * passes_per_burst;
