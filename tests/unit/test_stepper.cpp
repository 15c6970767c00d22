// sqrun's stepping through a burst, one instruction at a time or with the
// executor's own steps stopped anywhere, against the executor's bursts on
// random self-modifying programs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/executor.h"
#include "tests/support/guest_buffer.h"
#include "tools/sqrun/stepper.h"

namespace {

constexpr std::uint64_t code_size = 64 * 24;
constexpr std::uint64_t window = 4096;

// Operands aim at the instruction's own and the next one's words, at any
// operand, and at data (unaligned too); some carry bits above the address.
void random_program(std::mt19937_64& rng, GuestBuffer& g) {
    auto pick = [&](std::uint64_t p) -> std::uint64_t {
        switch (rng() % 8) {
            case 0: return p + 8 * (rng() % 6);
            case 1: return p + 16;
            case 2: return (rng() % 64) * 24 + 8 * (rng() % 3);
            case 3: return code_size + rng() % (window - code_size - 8);
            default: return code_size + 8 * (rng() % 32);
        }
    };
    auto noise = [&]() -> std::uint64_t { return (rng() % 4 == 0) ? (rng() & ~std::uint64_t{0x1FFFFFFF}) : 0; };
    for (std::uint64_t p = 0; p < code_size; p += 24) {
        g.set_word(p, static_cast<std::int64_t>(pick(p) | noise()));
        g.set_word(p + 8, static_cast<std::int64_t>(pick(p) | noise()));
        std::uint64_t c = (rng() % 3 == 0) ? p + 24 : (rng() % 64) * 24;
        g.set_word(p + 16, static_cast<std::int64_t>(c | noise()));
    }
    for (std::uint64_t d = code_size; d < window; d += 8) g.set_word(d, static_cast<std::int64_t>(rng() % 64) - 20);
}

// A burst through the stepper: one instruction at a time (stop_every 0), or
// with the executor's steps, stopping every so often and going on.
template <bool Wide>
std::uint64_t stepped_burst(std::uint8_t* m, std::uint64_t pc, std::mt19937_64& rng, int stop_every) {
    CoreCursor k;
    begin_burst(k, pc);
    if (stop_every == 0) {
        Executed e;
        while (!burst_finished(k)) step_instruction<Wide>(m, k, e);
        return k.pc;
    }
    bool stopped_here = false;
    while (run_burst_until<Wide>(m, k, [&](std::uint64_t) {
        // A stop is a place to go on from: the same instruction runs next.
        if (stopped_here) return stopped_here = false;
        return stopped_here = static_cast<int>(rng() % stop_every) == 0;
    })) {
    }
    return k.pc;
}

template <bool Wide>
void expect_bursts_match(int stop_every) {
    std::mt19937_64 rng(20261215);
    for (int n = 0; n < 30; ++n) {
        GuestBuffer fast, stepped;
        random_program(rng, fast);
        std::memcpy(stepped.bytes, fast.bytes, window);
        std::uint64_t fast_pc = 0, stepped_pc = 0;
        for (int b = 0; b < 4; ++b) {
            fast_pc = run_burst_on<Wide>(fast.bytes, static_cast<guest_pc<Wide>>(fast_pc));
            stepped_pc = stepped_burst<Wide>(stepped.bytes, stepped_pc, rng, stop_every);
            ASSERT_EQ(stepped_pc, fast_pc) << "program " << n << ", burst " << b;
            ASSERT_EQ(std::memcmp(stepped.bytes, fast.bytes, window), 0) << "program " << n << ", burst " << b;
        }
    }
}

TEST(Stepper, OneInstructionAtATimeMatchesTheBursts) {
    expect_bursts_match<true>(0);
    expect_bursts_match<false>(0);
}

TEST(Stepper, ExecutorStepsStoppedAnywhereMatchTheBursts) {
    for (int every : {1, 3, 40}) {
        expect_bursts_match<true>(every);
        expect_bursts_match<false>(every);
    }
}

}  // namespace
