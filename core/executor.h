// The SUBLEQ burst executor, the hot path of the system.
//
// An instruction at P is three guest words A, B, C; it computes
// word(B) -= word(A) and continues at C if the result is <= 0, else at P + 24.
// A burst runs 512 passes. The pass structure is part of the machine's
// behaviour, because it fixes when each instruction fetches its C operand:
//
//   narrow (engine, engine-slowrefresh; 32-bit operand addresses):
//     early, late, late, late + prefetch [, fused]
//   wide (engine64; 64-bit operand addresses), two halves of:
//     late + prefetch [, fused]
//
// An early-target instruction reads C before its write, a late-target one
// after it; they differ only when an instruction rewrites its own C and then
// branches. "Prefetch" reads the A and B operands of the instruction at
// P + 24 before the write; that instruction then runs fused (early target,
// with the operands fetched ahead) only if execution continues at P + 24 and
// the write cannot have touched those operands (B outside P .. P + 48).
//
// Addresses: operand and program counter values are reduced modulo the size
// of guest memory when used (the low 29 bits), so no guest value can reach
// outside guest memory; a word or instruction that starts in the last bytes
// runs into the slack area behind the block. The program counter itself keeps
// the build's width (32 bits narrow, 64 bits wide) and is returned unreduced.
// For the same reason the fusion guard compares the reduced B with the place
// the operands were actually fetched from.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/guest_memory.h"

#if defined(__i386__)
#include <emmintrin.h>
#endif

inline constexpr int passes_per_burst = 512;

template <bool Wide>
using guest_pc = std::conditional_t<Wide, std::uint64_t, std::uint32_t>;

namespace executor_detail {

#define EXECUTOR_INLINE inline __attribute__((always_inline))

// A data word is read and written as one 8-byte access in both builds: a
// single move on x86-64, an SSE2 movq on 32-bit x86 (never a locked
// instruction). ThreadSanitizer builds make them relaxed atomic accesses
// (see core/guest_memory.h); the others keep exactly the plain moves.
EXECUTOR_INLINE std::uint64_t load_word(const std::uint8_t* p) {
#if defined(__i386__)
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    std::uint32_t high = __builtin_bswap32(static_cast<std::uint32_t>(_mm_cvtsi128_si32(v)));
    std::uint32_t low = __builtin_bswap32(static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(v, 32))));
    return (std::uint64_t{high} << 32) | low;
#elif defined(GUEST_MEMORY_ATOMIC_ACCESS)
    std::uint64_t raw;
    load_guest_bytes(&raw, p, 8);
    return __builtin_bswap64(raw);
#else
    std::uint64_t raw;
    std::memcpy(&raw, p, 8);
    return __builtin_bswap64(raw);
#endif
}

EXECUTOR_INLINE void store_word(std::uint8_t* p, std::uint64_t value) {
#if defined(__i386__)
    __m128i high = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(static_cast<std::uint32_t>(value >> 32))));
    __m128i low = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(static_cast<std::uint32_t>(value))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi32(high, low));
#elif defined(GUEST_MEMORY_ATOMIC_ACCESS)
    std::uint64_t raw = __builtin_bswap64(value);
    store_guest_bytes(p, &raw, 8);
#else
    std::uint64_t raw = __builtin_bswap64(value);
    std::memcpy(p, &raw, 8);
#endif
}

// The low 32 bits of the guest word at p (its bytes 4 to 7).
EXECUTOR_INLINE std::uint32_t load_low_half(const std::uint8_t* p) {
    std::uint32_t raw;
#if defined(GUEST_MEMORY_ATOMIC_ACCESS)
    load_guest_bytes(&raw, p + 4, 4);
#else
    std::memcpy(&raw, p + 4, 4);
#endif
    return __builtin_bswap32(raw);
}

// The reduced address named by the operand word at p. Both widths keep the
// same low 29 bits, so one 4-byte load serves both.
EXECUTOR_INLINE std::uint32_t load_operand(const std::uint8_t* p) { return load_low_half(p) & guest_address_mask; }

// The C operand as a program counter of the build's width.
template <bool Wide>
EXECUTOR_INLINE guest_pc<Wide> load_target(const std::uint8_t* p) {
    if constexpr (Wide)
        return load_word(p);
    else
        return load_low_half(p);
}

// One plain instruction (first, second or third of a narrow pass).
template <bool Wide, bool EarlyTarget>
EXECUTOR_INLINE guest_pc<Wide> execute(std::uint8_t* m, guest_pc<Wide> pc) {
    const std::uint8_t* insn = m + (static_cast<std::uint32_t>(pc) & guest_address_mask);
    std::uint32_t a = load_operand(insn);
    std::uint32_t b = load_operand(insn + 8);
    guest_pc<Wide> target{};
    if constexpr (EarlyTarget) target = load_target<Wide>(insn + 16);
    std::uint64_t r = load_word(m + b) - load_word(m + a);
    store_word(m + b, r);
    if (static_cast<std::int64_t>(r) > 0) return pc + 24;
    if constexpr (!EarlyTarget) target = load_target<Wide>(insn + 16);
    return target;
}

// What the wide pass runs before each store: nothing here; engine64's
// translated bursts check whether the store hits translated code.
struct NoStoreCheck {
    void before_store(std::uint32_t) const {}
};

// A late-target instruction that also fetches the A and B operands of the
// instruction at pc + 24 before its write, and tells whether that one may run
// fused with them.
template <bool Wide, class Check = NoStoreCheck>
EXECUTOR_INLINE guest_pc<Wide> execute_prefetching(std::uint8_t* m, guest_pc<Wide> pc, bool& fuse,
                                                   std::uint32_t& next_a, std::uint32_t& next_b,
                                                   const Check& check = {}) {
    const std::uint8_t* insn = m + (static_cast<std::uint32_t>(pc) & guest_address_mask);
    std::uint32_t a = load_operand(insn);
    std::uint32_t b = load_operand(insn + 8);
    guest_pc<Wide> following = pc + 24;
    std::uint32_t q = static_cast<std::uint32_t>(following) & guest_address_mask;
    std::uint64_t r = load_word(m + b) - load_word(m + a);
    next_a = load_operand(m + q);
    next_b = load_operand(m + q + 8);
    check.before_store(b);
    store_word(m + b, r);
    guest_pc<Wide> next = following;
    if (static_cast<std::int64_t>(r) <= 0) next = load_target<Wide>(insn + 16);
    // b outside [q - 24, q + 24], i.e. outside P .. P + 48 when nothing wraps.
    fuse = next == following && b - q + 24 > 48;
    return next;
}

// The fused instruction: operands fetched ahead, early target.
template <bool Wide, class Check = NoStoreCheck>
EXECUTOR_INLINE guest_pc<Wide> execute_fused(std::uint8_t* m, guest_pc<Wide> pc, std::uint32_t a, std::uint32_t b,
                                             const Check& check = {}) {
    const std::uint8_t* insn = m + (static_cast<std::uint32_t>(pc) & guest_address_mask);
    guest_pc<Wide> target = load_target<Wide>(insn + 16);
    std::uint64_t r = load_word(m + b) - load_word(m + a);
    check.before_store(b);
    store_word(m + b, r);
    if (static_cast<std::int64_t>(r) > 0) return pc + 24;
    return target;
}

template <bool Wide, class Check = NoStoreCheck>
EXECUTOR_INLINE guest_pc<Wide> execute_pair(std::uint8_t* m, guest_pc<Wide> pc, const Check& check = {}) {
    bool fuse;
    std::uint32_t next_a, next_b;
    pc = execute_prefetching<Wide, Check>(m, pc, fuse, next_a, next_b, check);
    if (fuse) pc = execute_fused<Wide, Check>(m, pc, next_a, next_b, check);
    return pc;
}

#undef EXECUTOR_INLINE

}  // namespace executor_detail

// Runs one burst of 512 passes from pc on the given guest memory and returns
// where the core continues.
template <bool Wide>
guest_pc<Wide> run_burst_on(std::uint8_t* m, guest_pc<Wide> pc) {
    using namespace executor_detail;
    for (int pass = 0; pass < passes_per_burst; ++pass) {
        if constexpr (Wide) {
            pc = execute_pair<true>(m, pc);
            pc = execute_pair<true>(m, pc);
        } else {
            pc = execute<false, true>(m, pc);
            pc = execute<false, false>(m, pc);
            pc = execute<false, false>(m, pc);
            pc = execute_pair<false>(m, pc);
        }
    }
    return pc;
}

extern template std::uint32_t run_burst_on<false>(std::uint8_t*, std::uint32_t);
extern template std::uint64_t run_burst_on<true>(std::uint8_t*, std::uint64_t);

// The build's executor on the process's guest memory. The argument and the
// result are the core PC word: engine uses and returns its low 32 bits
// (zero-extended), engine64 all 64 bits.
std::uint64_t run_burst(std::uint64_t pc);
