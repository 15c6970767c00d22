// The C library's software floating point against the host's SSE
// instructions: every result bit must match, on tables of edge cases and
// on random operands (random bit patterns, and values with nearby
// exponents and short significands so that cancellation, rounding ties
// and underflow are common). The arithmetic oracle is inline assembly, so
// that which NaN operand wins does not depend on gcc's operand order; the
// conversions to integers are gcc's own code on volatile operands. A
// driver built by sqcc and by gcc shows that sqcc's code computes the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

extern "C" {
unsigned long __sq_dadd(unsigned long a, unsigned long b);
unsigned long __sq_dsub(unsigned long a, unsigned long b);
unsigned long __sq_dmul(unsigned long a, unsigned long b);
unsigned long __sq_ddiv(unsigned long a, unsigned long b);
unsigned long __sq_dsqrt(unsigned long a);
long __sq_dcmp(unsigned long a, unsigned long b);
unsigned long __sq_dfroml(long v);
unsigned long __sq_dfromul(unsigned long v);
long __sq_dtol(unsigned long a);
unsigned long __sq_dtoul(unsigned long a);
unsigned long __sq_ftod(unsigned long f);
unsigned long __sq_dtof(unsigned long d);
unsigned long __sq_fadd(unsigned long a, unsigned long b);
unsigned long __sq_fsub(unsigned long a, unsigned long b);
unsigned long __sq_fmul(unsigned long a, unsigned long b);
unsigned long __sq_fdiv(unsigned long a, unsigned long b);
unsigned long __sq_fsqrt(unsigned long a);
long __sq_fcmp(unsigned long a, unsigned long b);
unsigned long __sq_ffroml(long v);
unsigned long __sq_ffromul(unsigned long v);
long __sq_ftol(unsigned long a);
unsigned long __sq_ftoul(unsigned long a);
}

namespace {

using u64 = uint64_t;

double as_double(u64 bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
u64 bits_of(double d) {
    u64 bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}
float as_float(u64 bits) {
    uint32_t low = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &low, 4);
    return f;
}
u64 bits_of(float f) {
    uint32_t low;
    std::memcpy(&low, &f, 4);
    return low;
}

// Hardware results: the first operand is the destination register.
#define HW_BINARY(name, insn, T)                                        \
    u64 name(u64 a, u64 b) {                                            \
        T x = as_##T(a), y = as_##T(b);                                 \
        asm(insn " %1, %0" : "+x"(x) : "x"(y));                         \
        return bits_of(x);                                              \
    }
HW_BINARY(hw_dadd, "addsd", double)
HW_BINARY(hw_dsub, "subsd", double)
HW_BINARY(hw_dmul, "mulsd", double)
HW_BINARY(hw_ddiv, "divsd", double)
HW_BINARY(hw_fadd, "addss", float)
HW_BINARY(hw_fsub, "subss", float)
HW_BINARY(hw_fmul, "mulss", float)
HW_BINARY(hw_fdiv, "divss", float)

u64 hw_dsqrt(u64 a) {
    double x = as_double(a), r = 0;
    asm("sqrtsd %1, %0" : "+x"(r) : "x"(x));
    return bits_of(r);
}
u64 hw_fsqrt(u64 a) {
    float x = as_float(a), r = 0;
    asm("sqrtss %1, %0" : "+x"(r) : "x"(x));
    return bits_of(r);
}
u64 hw_dtof(u64 a) {
    volatile double x = as_double(a);
    volatile float r = static_cast<float>(x);
    return bits_of(static_cast<float>(r));
}
u64 hw_ftod(u64 a) {
    volatile float x = as_float(a);
    volatile double r = x;
    return bits_of(static_cast<double>(r));
}
template <class T>
u64 hw_compare(T x, T y) {
    if (std::isnan(x) || std::isnan(y)) return 2;
    return x < y ? static_cast<u64>(-1) : x > y ? 1 : 0;
}

using Unary = std::function<u64(u64)>;
using Binary = std::function<u64(u64, u64)>;

// Compares ours with the hardware on every case; reports the first few
// differences.
void expect_same(const std::string& name, const Unary& ours, const Unary& hw, const std::vector<u64>& cases) {
    int shown = 0;
    for (u64 a : cases) {
        u64 want = hw(a), got = ours(a);
        if (want != got && shown++ < 8)
            ADD_FAILURE() << name << std::hex << "(0x" << a << ") = 0x" << got << ", hardware 0x" << want;
    }
}
void expect_same(const std::string& name, const Binary& ours, const Binary& hw, const std::vector<std::pair<u64, u64>>& cases) {
    int shown = 0;
    for (auto [a, b] : cases) {
        u64 want = hw(a, b), got = ours(a, b);
        if (want != got && shown++ < 8)
            ADD_FAILURE() << name << std::hex << "(0x" << a << ", 0x" << b << ") = 0x" << got << ", hardware 0x" << want;
    }
}

// Values that sit on the edges: signed zeros, the subnormal range, the
// largest values, 1 ulp around powers of two, infinities and NaNs (quiet
// and signalling, both signs, with payloads).
std::vector<u64> double_edges() {
    std::vector<u64> magnitudes = {0, 1, 2, 3, 0x000FFFFFFFFFFFFF, 0x0008000000000000, 0x0010000000000000,
                                   0x0010000000000001, 0x001FFFFFFFFFFFFF, 0x3CA0000000000000, 0x3FEFFFFFFFFFFFFF,
                                   0x3FF0000000000000, 0x3FF0000000000001, 0x3FF8000000000000, 0x4000000000000000,
                                   0x4008000000000000, 0x4340000000000000, 0x4340000000000001, 0x7FE0000000000000,
                                   0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000, 0x7FF0000000000001, 0x7FF4000000000123,
                                   0x7FF8000000000000, 0x7FFC0000000ABCDE, 0x43E0000000000000, 0x43DFFFFFFFFFFFFF,
                                   0x43F0000000000000, 0x3FE0000000000000, 0x3FE0000000000001};
    std::vector<u64> values;
    for (u64 m : magnitudes) {
        values.push_back(m);
        values.push_back(m | 0x8000000000000000);
    }
    return values;
}
std::vector<u64> float_edges() {
    std::vector<u64> magnitudes = {0, 1, 2, 3, 0x007FFFFF, 0x00400000, 0x00800000, 0x00800001, 0x00FFFFFF,
                                   0x33800000, 0x3F7FFFFF, 0x3F800000, 0x3F800001, 0x3FC00000, 0x40000000,
                                   0x4B800000, 0x4B800001, 0x7F000000, 0x7F7FFFFF, 0x7F800000, 0x7F800001,
                                   0x7FA00123, 0x7FC00000, 0x7FE0ABCD, 0x5F000000, 0x5EFFFFFF, 0x5F800000, 0x3F000000};
    std::vector<u64> values;
    for (u64 m : magnitudes) {
        values.push_back(m);
        values.push_back(m | 0x80000000);
    }
    return values;
}

// Random operands of a format with `fraction` fraction bits and
// `exponent` exponent bits.
class Operands {
public:
    Operands(int fraction, int exponent) : fraction_(fraction), max_exponent_((1 << exponent) - 1) {}

    u64 bits() { return width_mask(rng_()); }

    // A value with the given biased exponent, a random sign and a random
    // fraction, often with its low bits cleared.
    u64 with_exponent(long e) {
        e = std::clamp<long>(e, 0, max_exponent_ - 1);
        u64 f = rng_() & ((u64{1} << fraction_) - 1);
        if (rng_() % 2) f &= ~u64{0} << (rng_() % (fraction_ + 1));
        return (rng_() % 2 ? sign() : 0) | static_cast<u64>(e) << fraction_ | f;
    }

    // An exponent anywhere, or near underflow, overflow or 1.
    long exponent() {
        switch (rng_() % 4) {
            case 0: return static_cast<long>(rng_() % max_exponent_);
            case 1: return static_cast<long>(rng_() % (fraction_ + 4));
            case 2: return max_exponent_ - 1 - static_cast<long>(rng_() % 4);
            default: return max_exponent_ / 2 + static_cast<long>(rng_() % 64) - 32;
        }
    }

    std::pair<u64, u64> pair() {
        if (rng_() % 4 == 0) return {bits(), bits()};
        long e = exponent();
        long spread = rng_() % 2 ? static_cast<long>(rng_() % 4) : static_cast<long>(rng_() % (2 * fraction_ + 8));
        long other = e + (rng_() % 2 ? spread : -spread);
        if (rng_() % 8 == 0) other = max_exponent_ - e;  // products near 1
        return {with_exponent(e), with_exponent(other)};
    }

    u64 single() { return rng_() % 4 == 0 ? bits() : with_exponent(exponent()); }

    std::mt19937_64& rng() { return rng_; }

private:
    u64 sign() const { return u64{1} << (fraction_ + (max_exponent_ == 2047 ? 11 : 8)); }
    u64 width_mask(u64 v) const { return max_exponent_ == 2047 ? v : v & 0xFFFFFFFF; }

    int fraction_;
    long max_exponent_;
    std::mt19937_64 rng_{20261217};
};

constexpr int random_cases = 300000;

std::vector<std::pair<u64, u64>> binary_cases(const std::vector<u64>& edges, Operands& operands) {
    std::vector<std::pair<u64, u64>> cases;
    for (u64 a : edges)
        for (u64 b : edges) cases.emplace_back(a, b);
    for (int i = 0; i < random_cases; i++) cases.push_back(operands.pair());
    return cases;
}

std::vector<u64> unary_cases(const std::vector<u64>& edges, Operands& operands) {
    std::vector<u64> cases = edges;
    for (int i = 0; i < random_cases; i++) cases.push_back(operands.single());
    return cases;
}

TEST(SoftFloat, DoubleArithmeticMatchesHardware) {
    Operands operands(52, 11);
    auto cases = binary_cases(double_edges(), operands);
    expect_same("dadd", __sq_dadd, hw_dadd, cases);
    expect_same("dsub", __sq_dsub, hw_dsub, cases);
    expect_same("dmul", __sq_dmul, hw_dmul, cases);
    expect_same("ddiv", __sq_ddiv, hw_ddiv, cases);
    expect_same("dcmp", [](u64 a, u64 b) { return static_cast<u64>(__sq_dcmp(a, b)); },
                [](u64 a, u64 b) { return hw_compare(as_double(a), as_double(b)); }, cases);
    expect_same("dsqrt", __sq_dsqrt, hw_dsqrt, unary_cases(double_edges(), operands));
}

TEST(SoftFloat, FloatArithmeticMatchesHardware) {
    Operands operands(23, 8);
    auto cases = binary_cases(float_edges(), operands);
    expect_same("fadd", __sq_fadd, hw_fadd, cases);
    expect_same("fsub", __sq_fsub, hw_fsub, cases);
    expect_same("fmul", __sq_fmul, hw_fmul, cases);
    expect_same("fdiv", __sq_fdiv, hw_fdiv, cases);
    expect_same("fcmp", [](u64 a, u64 b) { return static_cast<u64>(__sq_fcmp(a, b)); },
                [](u64 a, u64 b) { return hw_compare(as_float(a), as_float(b)); }, cases);
    expect_same("fsqrt", __sq_fsqrt, hw_fsqrt, unary_cases(float_edges(), operands));
}

// Halfway cases where the hardware must round to even, sums whose result
// is subnormal or overflows, and float sums whose smaller operand lies
// about where float addition stops aligning it, spelled out.
TEST(SoftFloat, RoundsHalfwayCasesToEven) {
    const std::vector<std::pair<u64, u64>> sums = {
        {0x3FF0000000000000, 0x3CA0000000000000},  // 1 + 2^-53: down to 1
        {0x3FF0000000000001, 0x3CA0000000000000},  // up to the even neighbour
        {0x4340000000000000, 0x3FF0000000000000},  // 2^53 + 1
        {0x4340000000000000, 0x4008000000000000},  // 2^53 + 3
        {0x7FEFFFFFFFFFFFFF, 0x7C90000000000000},  // max + half an ulp: infinity
        {0x0010000000000000, 0x8000000000000001},  // just below the smallest normal
        {0x3FF0000000000000, 0xBFF0000000000000},  // x - x is +0
        {0x8000000000000000, 0x8000000000000000},  // -0 + -0 is -0
    };
    expect_same("dadd", __sq_dadd, hw_dadd, sums);
    const std::vector<std::pair<u64, u64>> products = {
        {0x3FF8000000000001, 0x3FF8000000000001}, {0x0000000000000003, 0x3FE0000000000000},
        {0x0000000000000001, 0x3FE0000000000000}, {0x0000000000000001, 0x3FE0000000000001},
        {0x000FFFFFFFFFFFFF, 0x3FF0000000000002}, {0x7FE0000000000000, 0x4000000000000000},
    };
    expect_same("dmul", __sq_dmul, hw_dmul, products);
    const std::vector<std::pair<u64, u64>> float_sums = {
        {0x3F800000, 0x33800000},  // 1 + 2^-24: down to 1
        {0x3F800001, 0x33800000},  // up to the even neighbour
        {0x3F800000, 0xB3000000},  // 1 - 2^-25: back up to 1
        {0x3F800000, 0xB3000001},  // just past it: down
        {0x3F800000, 0xB0000000},  // 1 - 2^-31 and 1 - 2^-32, 31 and 32 places down
        {0x3F800000, 0xAF800000},
        {0x3F800001, 0xAFFFFFFF},
        {0x3F800000, 0x2F800000},
        {0x7F7FFFFF, 0x73000000},  // max + half an ulp: infinity
        {0x00800000, 0x80000001},  // just below the smallest normal
        {0x3F800000, 0xBF800000},  // x - x is +0
        {0x80000000, 0x80000000},  // -0 + -0 is -0
        {0x80000000, 0x00000000},
        {0xC0400000, 0x00000000},
    };
    expect_same("fadd", __sq_fadd, hw_fadd, float_sums);
    expect_same("fsub", __sq_fsub, hw_fsub, float_sums);
}

TEST(SoftFloat, ConvertsBetweenFloatAndDouble) {
    Operands doubles(52, 11), floats(23, 8);
    expect_same("dtof", __sq_dtof, hw_dtof, unary_cases(double_edges(), doubles));
    std::vector<u64> narrow = {0x3FF0000010000000, 0x3FF0000030000000, 0x3FF0000010000001, 0x47EFFFFFF0000000,
                               0x47EFFFFFE0000000, 0x36A0000000000000, 0x3690000000000000, 0x3690000000000001,
                               0x380FFFFFE0000000, 0x380FFFFFF0000000};
    expect_same("dtof", __sq_dtof, hw_dtof, narrow);
    expect_same("ftod", __sq_ftod, hw_ftod, unary_cases(float_edges(), floats));
}

// Integers of every length, with their low bits random or clear, both
// signs, and the ends of the range.
std::vector<u64> integers() {
    std::vector<u64> values = {0, 1, 2, 3, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0x8000000000000001,
                               0xFFFFFFFFFFFFFFFF, 0x20000000000001, 0x20000000000003, 0x1000001, 0x1000003,
                               0x7FFFFFFFFFFFFC00, 0x7FFFFFFFFFFFFE00, 0xFFFFFFFFFFFFF800, 0xFFFFFFFFFFFFFC00};
    std::mt19937_64 rng(7);
    for (int i = 0; i < random_cases; i++) {
        u64 v = rng() >> (rng() % 64);
        if (rng() % 2) v &= ~u64{0} << (rng() % 64);
        values.push_back(rng() % 4 == 0 ? 0 - v : v);
    }
    return values;
}

TEST(SoftFloat, ConvertsFromIntegers) {
    auto values = integers();
    expect_same("dfroml", [](u64 v) { return static_cast<u64>(__sq_dfroml(static_cast<long>(v))); },
                [](u64 v) {
                    volatile long x = static_cast<long>(v);
                    return bits_of(static_cast<double>(x));
                },
                values);
    expect_same("dfromul", __sq_dfromul,
                [](u64 v) {
                    volatile unsigned long x = v;
                    return bits_of(static_cast<double>(x));
                },
                values);
    expect_same("ffroml", [](u64 v) { return static_cast<u64>(__sq_ffroml(static_cast<long>(v))); },
                [](u64 v) {
                    volatile long x = static_cast<long>(v);
                    return bits_of(static_cast<float>(x));
                },
                values);
    expect_same("ffromul", __sq_ffromul,
                [](u64 v) {
                    volatile unsigned long x = v;
                    return bits_of(static_cast<float>(x));
                },
                values);
}

// Truncation, including out-of-range values and NaNs, as gcc's code does it.
TEST(SoftFloat, ConvertsToIntegers) {
    Operands doubles(52, 11), floats(23, 8);
    std::vector<u64> dcases = double_edges(), fcases = float_edges();
    for (u64 v : std::vector<u64>{0x43EFFFFFFFFFFFFF, 0x43EFFFFFFFFFFFFF | 0x8000000000000000, 0x4330000000000001,
                                  0xC330000000000001, 0x3FFFFFFFFFFFFFFF, 0xBFEFFFFFFFFFFFFF, 0x43F0000000000001})
        dcases.push_back(v);
    for (int i = 0; i < random_cases; i++) {
        dcases.push_back(doubles.with_exponent(1000 + static_cast<long>(doubles.rng()() % 100)));
        fcases.push_back(floats.with_exponent(100 + static_cast<long>(floats.rng()() % 100)));
    }
    expect_same("dtol", [](u64 a) { return static_cast<u64>(__sq_dtol(a)); },
                [](u64 a) {
                    volatile double x = as_double(a);
                    return static_cast<u64>(static_cast<long>(x));
                },
                dcases);
    expect_same("dtoul", __sq_dtoul,
                [](u64 a) {
                    volatile double x = as_double(a);
                    return static_cast<u64>(static_cast<unsigned long>(x));
                },
                dcases);
    expect_same("ftol", [](u64 a) { return static_cast<u64>(__sq_ftol(a)); },
                [](u64 a) {
                    volatile float x = as_float(a);
                    return static_cast<u64>(static_cast<long>(x));
                },
                fcases);
    expect_same("ftoul", __sq_ftoul,
                [](u64 a) {
                    volatile float x = as_float(a);
                    return static_cast<u64>(static_cast<unsigned long>(x));
                },
                fcases);
}

// The routines compiled by sqcc print what gcc's build of them prints.
TEST(SoftFloat, SqccBuildComputesAsGccBuildDoes) {
    system_test::TempDir dir("softfloat-test");
    const std::string driver = "'" SOFTFLOAT_DRIVER "'";
    auto native_build = system_test::shell(dir, "gcc -O2 -o native " + driver + " '" SOFTFLOAT_SOURCE "'");
    ASSERT_EQ(native_build.status, 0) << native_build.err;
    auto native = system_test::shell(dir, "./native");
    auto guest_build = system_test::shell(dir, "'" SQCC_PATH "' -o driver.bin " + driver);
    ASSERT_EQ(guest_build.status, 0) << guest_build.err;
    auto guest = system_test::shell(dir, "'" SQRUN_PATH "' --timeout 60 driver.bin");
    EXPECT_EQ(guest.status, 0) << guest.err;
    EXPECT_GT(native.out.size(), 100000u);
    EXPECT_EQ(guest.out, native.out);
}

}  // namespace
