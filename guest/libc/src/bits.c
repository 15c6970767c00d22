/* Bit-fields: the code sqcc makes reads and writes width bits of a word,
   shift bits up from its least significant bit, through these two. */
#include <stdint.h>
#include <stdlib.h>

long __sq_bits_get(unsigned long word, long shift, long width, long is_signed) {
    unsigned long v = shift ? word >> shift : word;
    if (width == 64) return (long)v;
    unsigned long whole = 1UL << width;
    v = v % whole;
    if (is_signed && v >= whole / 2) return (long)(v - whole);
    return (long)v;
}

unsigned long __sq_bits_set(unsigned long word, long shift, long width, unsigned long value) {
    if (width == 64) return value;
    unsigned long whole = 1UL << width, unit = 1UL << shift;
    unsigned long old = (word >> shift) % whole;
    return word - old * unit + value % whole * unit;
}

/* The host compiler's bit builtins (see sqcc_builtins.h). Counting goes
   from the top by doubling, which is cheap here, where shifts right and
   masks are not. */
static int ones(unsigned long x) {
    int n = 0;
    for (int k = 0; k < 64; k++) {
        if ((long)x < 0) n++;
        x = x + x;
    }
    return n;
}

/* Leading zeros of the low bits of x (x not 0). */
static int leading_zeros(unsigned long x, int bits) {
    int n = 0;
    x <<= 64 - bits;
    while ((long)x >= 0) {
        n++;
        x = x + x;
    }
    return n;
}

/* Trailing zeros (x not 0): the bits below the lowest one. */
static int trailing_zeros(unsigned long x) {
    int n = 64;
    while (x) {
        n--;
        x = x + x;
    }
    return n;
}

int __builtin_popcount(uint32_t x) { return ones(x); }
int __builtin_popcountl(unsigned long x) { return ones(x); }
int __builtin_popcountll(unsigned long long x) { return ones(x); }
int __builtin_parity(uint32_t x) { return ones(x) % 2; }
int __builtin_parityl(unsigned long x) { return ones(x) % 2; }
int __builtin_parityll(unsigned long long x) { return ones(x) % 2; }
int __builtin_clz(uint32_t x) { return leading_zeros(x, 32); }
int __builtin_clzl(unsigned long x) { return leading_zeros(x, 64); }
int __builtin_clzll(unsigned long long x) { return leading_zeros(x, 64); }
int __builtin_ctz(uint32_t x) { return trailing_zeros(x); }
int __builtin_ctzl(unsigned long x) { return trailing_zeros(x); }
int __builtin_ctzll(unsigned long long x) { return trailing_zeros(x); }

uint16_t __builtin_bswap16(uint16_t x) { return (uint16_t)(x % 256 * 256 + x / 256); }

uint32_t __builtin_bswap32(uint32_t x) {
    uint32_t r = 0;
    for (int k = 0; k < 4; k++) {
        r = r * 256 + x % 256;
        x /= 256;
    }
    return r;
}

unsigned long __builtin_bswap64(unsigned long x) {
    unsigned long r = 0;
    for (int k = 0; k < 8; k++) {
        r = r * 256 + x % 256;
        x /= 256;
    }
    return r;
}

void __builtin_unreachable(void) { abort(); }
void __builtin_trap(void) { abort(); }
