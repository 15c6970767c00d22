/* Prints the software floating point's results, in hex, on a table of edge
   values (every pair) and on pseudo-random operands: sqcc's build and
   gcc's must print the same. */
#include <stdio.h>

/* Declared here without a header; every operand and result is a raw bit pattern in an unsigned
   long, floats in its low 32 bits, and comparisons and conversions to integers return signed
   longs. */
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

/* Every entry is printed alone and paired with every entry, itself included, in both orders. */
static unsigned long doubles[] = {
    0, 0x8000000000000000UL, 1, 0x800FFFFFFFFFFFFFUL, 0x0010000000000000UL, 0x001FFFFFFFFFFFFFUL,
    0x3CA0000000000000UL, 0x3FF0000000000000UL, 0xBFF0000000000001UL, 0x3FF8000000000000UL,
    0x4340000000000001UL, 0xC3E0000000000000UL, 0x43EFFFFFFFFFFFFFUL, 0x43F0000000000000UL,
    0x7FEFFFFFFFFFFFFFUL, 0xFFF0000000000000UL, 0x7FF0000000000000UL, 0x7FF4000000000123UL,
    0xFFF8000000000000UL, 0x400921FB54442D18UL};
static unsigned long floats[] = {0, 0x80000000, 1, 0x807FFFFF, 0x00800000, 0x33800000, 0x3F800000,
                                 0xBF800001, 0x4B800001, 0x5F000000, 0x7F7FFFFF, 0xFF800000,
                                 0x7F800000, 0x7FA00123, 0xFFC00000, 0x40490FDB};
static long integers[] = {0, 1, -1, 3, 0x20000000000001L, -0x20000000000003L, 0x1000001, 0x7FFFFFFFFFFFFFFFL,
                          -0x7FFFFFFFFFFFFFFFL - 1, 0x7FFFFFFFFFFFFE00L, -0x7FFFFFFFFFFFFC00L};

/* The generator starts from a fixed seed, so each run draws the same operands. */
static unsigned long seed = 1;

static unsigned long next(void) {
    /* The product and sum wrap modulo 2 to the width of unsigned long, so the sequence depends
       only on the seed and the two constants. */
    seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    return seed;
}

static void doubles_pair(unsigned long a, unsigned long b) {
    printf("%lx %lx: %lx %lx %lx %lx %ld\n", a, b, __sq_dadd(a, b), __sq_dsub(a, b), __sq_dmul(a, b),
           __sq_ddiv(a, b), __sq_dcmp(a, b));
}

static void double_alone(unsigned long a) {
    printf("%lx: %lx %ld %lx %lx\n", a, __sq_dsqrt(a), __sq_dtol(a), __sq_dtoul(a), __sq_dtof(a));
}

static void floats_pair(unsigned long a, unsigned long b) {
    printf("%lx %lx: %lx %lx %lx %lx %ld\n", a, b, __sq_fadd(a, b), __sq_fsub(a, b), __sq_fmul(a, b),
           __sq_fdiv(a, b), __sq_fcmp(a, b));
}

static void float_alone(unsigned long a) {
    printf("%lx: %lx %lx %ld %lx\n", a, __sq_fsqrt(a), __sq_ftod(a), __sq_ftol(a), __sq_ftoul(a));
}

static void integer(long v) {
    printf("%lx: %lx %lx %lx %lx\n", v, __sq_dfroml(v), __sq_dfromul(v), __sq_ffroml(v), __sq_ffromul(v));
}

int main(void) {
    /* One line per value plus one per ordered pair: 20 + 400 lines for the doubles, then 16 + 256
       for the floats. */
    int n = sizeof doubles / sizeof doubles[0], m = sizeof floats / sizeof floats[0], i, j;
    for (i = 0; i < n; i++) {
        double_alone(doubles[i]);
        for (j = 0; j < n; j++) doubles_pair(doubles[i], doubles[j]);
    }
    for (i = 0; i < m; i++) {
        float_alone(floats[i]);
        for (j = 0; j < m; j++) floats_pair(floats[i], floats[j]);
    }
    for (i = 0; i < (int)(sizeof integers / sizeof integers[0]); i++) integer(integers[i]);
    /* random operands: bit patterns, then values with nearby exponents */
    for (i = 0; i < 400; i++) {
        /* a - a % 2^52 clears a's low 52 bits and next() >> 12 refills them with 52 random bits,
           so c shares a's top 12 bits. */
        unsigned long a = next(), b = next(), c = a - a % 0x10000000000000UL + (next() >> 12);
        doubles_pair(a, b);
        /* Adding (next() >> 59), 0 to 31, times 2^52 raises those top bits by up to 31. */
        doubles_pair(a, c + (next() >> 59) * 0x10000000000000UL);
        double_alone(a);
        double_alone(0x43D0000000000000UL + (a >> 20));
        floats_pair(a >> 32, b >> 32);
        /* The same for floats with 2^23: the second operand keeps the first's bits above bit 23,
           takes 23 random bits from b >> 41 below, and adds 0 to 7 above. */
        floats_pair(a >> 32, (a >> 32) - (a >> 32) % 0x800000 + (b >> 41) + (b >> 61) * 0x800000);
        float_alone(b >> 32);
        /* b >> 58 is 0 to 63, so the shift spreads the integers over every magnitude. */
        integer((long)(a >> (b >> 58)));
    }
    return 0;
}
