// Plain sequential executor: the oracle that the fast executor is tested and
// measured against. It reads every operand afresh, byte by byte, in the order
// a reader of the instruction set would expect, and follows the same pass
// structure (which positions fetch C early, when a fifth or second
// instruction joins a pass) without fetching anything ahead.
#pragma once

#include <cstdint>

#include "core/executor.h"

namespace reference_detail {

inline std::uint64_t read_word(const std::uint8_t* m, std::uint64_t address) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | m[address + i];
    return v;
}

inline void write_word(std::uint8_t* m, std::uint64_t address, std::uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) m[address + i] = static_cast<std::uint8_t>(v);
}

// An operand or program counter as the build sees it, reduced to a place in
// guest memory.
template <bool Wide>
std::uint64_t place(std::uint64_t value) {
    return static_cast<guest_pc<Wide>>(value) & guest_address_mask;
}

template <bool Wide>
struct Outcome {
    guest_pc<Wide> next;
    std::uint64_t b;  // the reduced B address that was written
};

template <bool Wide>
Outcome<Wide> step(std::uint8_t* m, guest_pc<Wide> pc, bool early_target) {
    std::uint64_t p = place<Wide>(pc);
    std::uint64_t a = place<Wide>(read_word(m, p));
    std::uint64_t b = place<Wide>(read_word(m, p + 8));
    auto target = static_cast<guest_pc<Wide>>(read_word(m, p + 16));
    std::uint64_t r = read_word(m, b) - read_word(m, a);
    write_word(m, b, r);
    if (!early_target) target = static_cast<guest_pc<Wide>>(read_word(m, p + 16));
    if (static_cast<std::int64_t>(r) > 0) return {static_cast<guest_pc<Wide>>(pc + 24), b};
    return {target, b};
}

// Whether the instruction after one at pc that wrote b joins the pass.
template <bool Wide>
bool joins(guest_pc<Wide> pc, Outcome<Wide> done) {
    auto following = static_cast<guest_pc<Wide>>(pc + 24);
    if (done.next != following) return false;
    std::uint64_t operands = place<Wide>(following);  // where its A and B lie
    bool b_before = done.b + 24 < operands;
    bool b_after = done.b > operands + 24;
    return b_before || b_after;
}

}  // namespace reference_detail

// One burst; adds the number of instructions it executed to *executed when
// given (the fast executor counts nothing, so benchmarks take the count here).
template <bool Wide>
guest_pc<Wide> reference_burst(std::uint8_t* m, guest_pc<Wide> pc, std::uint64_t* executed = nullptr) {
    using namespace reference_detail;
    const int straight = Wide ? 1 : 4;  // instructions before the optional one
    const int rounds = Wide ? 2 : 1;
    for (int pass = 0; pass < passes_per_burst; ++pass) {
        for (int round = 0; round < rounds; ++round) {
            Outcome<Wide> done{pc, 0};
            guest_pc<Wide> last = pc;
            for (int i = 0; i < straight; ++i) {
                last = pc;
                bool early = !Wide && i == 0;
                done = step<Wide>(m, pc, early);
                pc = done.next;
            }
            bool fused = joins<Wide>(last, done);
            if (fused) pc = step<Wide>(m, pc, true).next;
            if (executed) *executed += static_cast<std::uint64_t>(straight + (fused ? 1 : 0));
        }
    }
    return pc;
}
