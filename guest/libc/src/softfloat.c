/* Binary floating point in software: the routines sqcc's code calls for
   every operation on float and double. Numbers travel as their bit
   patterns in words (a float's 32 bits in the low half); results are
   rounded to nearest, ties to even, with gradual underflow, and special
   values (signed zeros, infinities, NaNs) come out bit for bit as the
   x86-64 host's SSE instructions give them.

   Cost on this machine shapes the code: additions, subtractions,
   comparisons and doublings are cheap, while &, |, ^, right shifts and
   multiplications of variables are runtime routines of hundreds of
   instructions. So signs and exponents are split off by comparisons and
   subtractions, and bits are moved right only by whole bytes through
   memory (below), with doublings making up the rest.

   Working form: a significand s with its leading bit at bit 60 (or
   anywhere, before normalising) stands for s / 2^60 * 2^(e - bias); the
   flag sf_sticky says that nonzero bits were dropped below s.

   The scratch words below are shared, as the runtime's multiplication
   words are: one core at a time may use these routines. */

#define SIGN64 0x8000000000000000UL
#define INF64 0x7FF0000000000000L
#define QUIET64 0x0008000000000000L
#define NAN64 0xFFF8000000000000UL
#define HIDDEN64 0x0010000000000000L
#define SIGN32 0x80000000L
#define INF32 0x7F800000L
#define WTOP 0x1000000000000000L /* 2^60 */

#ifdef __sqcc__
/* Words are big-endian and can be read and written at any byte address:
   with the words either side of sf_buf[1] kept zero, reading at a byte
   offset moves its value by whole bytes. */
static long sf_buf[3];
#define SHR_BYTES(x, k) (sf_buf[1] = (x), *(long *)((char *)sf_buf + 8 - (k)))
#define SHL_BYTES(x, k) (sf_buf[1] = (x), *(long *)((char *)sf_buf + 8 + (k)))
/* A 128-bit product x * y accumulates in sf_product[0..1] (big-endian,
   the word after kept zero): adding p * 256^k adds p to the word k bytes
   up. With the partial products p < 256 x added from the lowest up, that
   word holds less than x before the addition, so no carry leaves it. */
static long sf_product[3];
#define PRODUCT_START() (sf_product[0] = 0, sf_product[1] = 0)
#define PRODUCT_ADD(k, p) (*(long *)((char *)sf_product + 8 - (k)) += (p))
#define PRODUCT_HIGH() (*(long *)((char *)sf_product + 2))  /* bits 48..111 */
#define PRODUCT_LOW48() (*(long *)((char *)sf_product + 10)) /* bits 0..47, times 2^16 */
#else
#define SHR_BYTES(x, k) ((x) >> (8 * (k)))
#define SHL_BYTES(x, k) ((x) << (8 * (k)))
static unsigned __int128 sf_product;
#define PRODUCT_START() (sf_product = 0)
#define PRODUCT_ADD(k, p) (sf_product += (unsigned __int128)(p) << (8 * (k)))
#define PRODUCT_HIGH() ((long)(sf_product >> 48))
#define PRODUCT_LOW48() ((unsigned long)sf_product << 16)
#endif

static long sf_sticky; /* bits were dropped below the working significand */
static long sf_e;      /* exponent returned beside a significand */

/* x mod 256 */
static long low_byte(long x) {
    long h = SHR_BYTES(x, 1);
    return x - SHL_BYTES(h, 1);
}

/* Bit 0 of x, looked at as bit 7 of a byte. */
static long is_odd(long x) {
    long twice = low_byte(x) * 128;
    return low_byte(twice) != 0;
}

/* x / 2^n for x >= 0, n >= 0, noting dropped bits in sf_sticky. */
static long shr_sticky(long x, long n) {
    long h, l, k;
    if (n >= 63) {
        if (x) sf_sticky = 1;
        return 0;
    }
    while (n >= 8) {
        h = SHR_BYTES(x, 1);
        if (x - SHL_BYTES(h, 1)) sf_sticky = 1;
        x = h;
        n -= 8;
    }
    if (n == 0) return x;
    /* x = 256h + l; x / 2^n = h * 2^(8-n) + (l * 2^(8-n)) / 256 */
    h = SHR_BYTES(x, 1);
    l = x - SHL_BYTES(h, 1);
    for (k = n; k < 8; k++) {
        h += h;
        l += l;
    }
    if (low_byte(l)) sf_sticky = 1;
    return h + SHR_BYTES(l, 1);
}

/* A finite nonzero magnitude's significand in [2^52, 2^53), its biased
   exponent in sf_e (subnormals are normalised, to exponents <= 0). */
static long unpack64(long a) {
    long t = SHR_BYTES(a, 6); /* exponent * 16 + top 4 fraction bits */
    long e = SHR_BYTES(t * 16, 1);
    long m = a - SHL_BYTES(e * 16, 6);
    if (e) {
        sf_e = e;
        return m + HIDDEN64;
    }
    e = 1;
    while (m < 0x100000000000L) {
        m = SHL_BYTES(m, 1);
        e -= 8;
    }
    while (m < HIDDEN64) {
        m += m;
        e--;
    }
    sf_e = e;
    return m;
}

/* Brings s (0 < s < 2^63) to [2^60, 2^61), adjusting sf_e. A left shift
   by k while sf_sticky is set leaves the dropped part somewhere in the
   2^k below s; rounding still decides right as long as the half-way
   point is a multiple of 2^k: k <= 7 for a double. */
static long normalise(long s) {
    if (s >= 2 * WTOP) {
        long n = 1;
        if (s >= 4 * WTOP) n = 2;
        sf_e += n;
        return shr_sticky(s, n);
    }
    while (s < 0x10000000000000L) {
        s = SHL_BYTES(s, 1);
        sf_e -= 8;
    }
    while (s < WTOP) {
        s += s;
        sf_e--;
    }
    return s;
}

/* Rounds sign * s / 2^60 * 2^(e - 1023) (0 < s < 2^63) to a double. */
static unsigned long pack64(long sign, long e, long s) {
    long q, rem, r;
    sf_e = e;
    s = normalise(s);
    e = sf_e;
    if (e >= 2047) {
        r = INF64;
    } else {
        if (e < 1) {
            s = shr_sticky(s, 1 - e);
            e = 1;
        }
        q = SHR_BYTES(s, 1);
        rem = s - SHL_BYTES(q, 1);
        if (rem > 128 || (rem == 128 && (sf_sticky || is_odd(q)))) q++;
        /* the hidden bit of q adds 1 to the exponent field */
        r = SHL_BYTES((e - 1) * 16, 6) + q; /* at most INF64 */
    }
    return sign ? (unsigned long)r + SIGN64 : (unsigned long)r;
}

/* Rounds sign * s / 2^60 * 2^(e - 127) (0 < s < 2^63) to a float. s is
   brought to [2^55, 2^56), where its top 24 bits are its top 3 bytes: the
   callers pass small significands, which need only doublings. A left shift
   by k while sf_sticky is set rounds right for k <= 31 (as in normalise). */
static unsigned long pack32(long sign, long e, long s) {
    long q, rem, r, n, t;
    e -= 5;
    if (s >= 0x100000000000000L) {
        n = 1;
        for (t = 0x200000000000000L; n < 7 && s >= t; t += t) n++;
        s = shr_sticky(s, n);
        e += n;
    }
    while (s < 0x800000000000L) {
        s = SHL_BYTES(s, 1);
        e -= 8;
    }
    while (s < 0x80000000000000L) {
        s += s;
        e--;
    }
    if (e >= 255) {
        r = INF32;
    } else {
        if (e < 1) {
            s = shr_sticky(s, 1 - e);
            e = 1;
        }
        q = SHR_BYTES(s, 4);
        rem = s - SHL_BYTES(q, 4);
        if (rem > SIGN32 || (rem == SIGN32 && (sf_sticky || is_odd(q)))) q++;
        r = SHL_BYTES((e - 1) * 128, 2) + q; /* at most INF32 */
    }
    return sign ? (unsigned long)(r + SIGN32) : (unsigned long)r;
}

/* A NaN with its quiet bit set. */
static unsigned long quiet64(unsigned long a) {
    long m = (long)a;
    if (m < 0) m = (long)(a - SIGN64);
    if (m < INF64 + QUIET64) return a + QUIET64;
    return a;
}

/* a + b, with b's sign flipped when negate_b. */
static unsigned long add64(unsigned long a, unsigned long b, long negate_b) {
    long sa = 0, sb = negate_b, ma, mb, ea, t;
    long x = (long)a, y = (long)b;
    if (x < 0) {
        sa = 1;
        x = (long)(a - SIGN64);
    }
    if (y < 0) {
        sb = 1 - sb;
        y = (long)(b - SIGN64);
    }
    if (x >= INF64 || y >= INF64) {
        if (x > INF64) return quiet64(a);
        if (y > INF64) return quiet64(b);
        if (x < INF64) return sb ? INF64 + SIGN64 : INF64;
        if (y == INF64 && sa != sb) return NAN64;
        return a;
    }
    if (x < y) {
        t = x, x = y, y = t;
        t = sa, sa = sb, sb = t;
    }
    if (y == 0) {
        if (x == 0) return sa && sb ? SIGN64 : 0;
        return sa ? (unsigned long)x + SIGN64 : (unsigned long)x;
    }
    ma = unpack64(x);
    ea = sf_e;
    mb = unpack64(y);
    sf_sticky = 0;
    ma = SHL_BYTES(ma, 1);
    mb = shr_sticky(SHL_BYTES(mb, 1), ea - sf_e);
    if (sa == sb) {
        ma += mb;
    } else {
        /* the dropped bits lie below mb: borrow one unit for them */
        ma -= mb + sf_sticky;
        if (ma == 0) return 0;
    }
    return pack64(sa, ea, ma);
}

unsigned long __sq_dadd(unsigned long a, unsigned long b) { return add64(a, b, 0); }

unsigned long __sq_dsub(unsigned long a, unsigned long b) { return add64(a, b, 1); }

unsigned long __sq_dmul(unsigned long a, unsigned long b) {
    long sign = 0, x = (long)a, y = (long)b;
    long ea, tab[16], rest, cur, digits, high, part;
    if (x < 0) {
        sign = 1;
        x = (long)(a - SIGN64);
    }
    if (y < 0) {
        sign = 1 - sign;
        y = (long)(b - SIGN64);
    }
    if (x >= INF64 || y >= INF64) {
        if (x > INF64) return quiet64(a);
        if (y > INF64) return quiet64(b);
        if (x == 0 || y == 0) return NAN64;
        return sign ? INF64 + SIGN64 : INF64;
    }
    if (x == 0 || y == 0) return sign ? SIGN64 : 0;
    x = unpack64(x);
    ea = sf_e;
    y = unpack64(y);
    rest = y;
    /* x * y as the sum over y's bytes, from the lowest, of the byte
       times x, each made from two radix-16 digits and a table of x's
       multiples (runtime multiplications cost more) */
    tab[0] = 0;
    tab[1] = x;
    tab[2] = x + x;
    tab[3] = tab[2] + x;
    tab[4] = tab[2] + tab[2];
    tab[5] = tab[4] + x;
    tab[6] = tab[4] + tab[2];
    tab[7] = tab[6] + x;
    tab[8] = tab[4] + tab[4];
    tab[9] = tab[8] + x;
    tab[10] = tab[8] + tab[2];
    tab[11] = tab[10] + x;
    tab[12] = tab[8] + tab[4];
    tab[13] = tab[12] + x;
    tab[14] = tab[12] + tab[2];
    tab[15] = tab[14] + x;
    PRODUCT_START();
#define PRODUCT_BYTE(k)                       \
    cur = SHR_BYTES(y, (k) + 1);              \
    digits = rest - SHL_BYTES(cur, 1);        \
    rest = cur;                               \
    high = SHR_BYTES(digits * 16, 1);         \
    part = tab[high] * 16;                    \
    PRODUCT_ADD(k, part + tab[digits - high * 16]);
    PRODUCT_BYTE(0) PRODUCT_BYTE(1) PRODUCT_BYTE(2) PRODUCT_BYTE(3) PRODUCT_BYTE(4) PRODUCT_BYTE(5)
    PRODUCT_BYTE(6)
#undef PRODUCT_BYTE
    sf_sticky = PRODUCT_LOW48() != 0;
    return pack64(sign, ea + sf_e - 1019, PRODUCT_HIGH());
}

/* One quotient bit of x / y, worth 2^n, for x in [0, 2y): division
   steps are unrolled, so that each bit is a constant. */
#define QUOTIENT_BIT(n)                \
    d = x - y;                         \
    if (d >= 0) x = d, q += 1L << (n); \
    x += x;

unsigned long __sq_ddiv(unsigned long a, unsigned long b) {
    long sign = 0, x = (long)a, y = (long)b, e, q, d;
    if (x < 0) {
        sign = 1;
        x = (long)(a - SIGN64);
    }
    if (y < 0) {
        sign = 1 - sign;
        y = (long)(b - SIGN64);
    }
    if (x >= INF64 || y >= INF64) {
        if (x > INF64) return quiet64(a);
        if (y > INF64) return quiet64(b);
        if (x == y) return NAN64;
        if (y == INF64) return sign ? SIGN64 : 0;
        return sign ? INF64 + SIGN64 : INF64;
    }
    if (y == 0) {
        if (x == 0) return NAN64;
        return sign ? INF64 + SIGN64 : INF64;
    }
    if (x == 0) return sign ? SIGN64 : 0;
    x = unpack64(x);
    e = sf_e;
    y = unpack64(y);
    e += 1029 - sf_e;
    if (x < y) {
        x += x;
        e--;
    }
    /* 55 quotient bits: q in [2^54, 2^55) */
    q = 0;
    QUOTIENT_BIT(54) QUOTIENT_BIT(53) QUOTIENT_BIT(52) QUOTIENT_BIT(51) QUOTIENT_BIT(50)
    QUOTIENT_BIT(49) QUOTIENT_BIT(48) QUOTIENT_BIT(47) QUOTIENT_BIT(46) QUOTIENT_BIT(45)
    QUOTIENT_BIT(44) QUOTIENT_BIT(43) QUOTIENT_BIT(42) QUOTIENT_BIT(41) QUOTIENT_BIT(40)
    QUOTIENT_BIT(39) QUOTIENT_BIT(38) QUOTIENT_BIT(37) QUOTIENT_BIT(36) QUOTIENT_BIT(35)
    QUOTIENT_BIT(34) QUOTIENT_BIT(33) QUOTIENT_BIT(32) QUOTIENT_BIT(31) QUOTIENT_BIT(30)
    QUOTIENT_BIT(29) QUOTIENT_BIT(28) QUOTIENT_BIT(27) QUOTIENT_BIT(26) QUOTIENT_BIT(25)
    QUOTIENT_BIT(24) QUOTIENT_BIT(23) QUOTIENT_BIT(22) QUOTIENT_BIT(21) QUOTIENT_BIT(20)
    QUOTIENT_BIT(19) QUOTIENT_BIT(18) QUOTIENT_BIT(17) QUOTIENT_BIT(16) QUOTIENT_BIT(15)
    QUOTIENT_BIT(14) QUOTIENT_BIT(13) QUOTIENT_BIT(12) QUOTIENT_BIT(11) QUOTIENT_BIT(10)
    QUOTIENT_BIT(9) QUOTIENT_BIT(8) QUOTIENT_BIT(7) QUOTIENT_BIT(6) QUOTIENT_BIT(5)
    QUOTIENT_BIT(4) QUOTIENT_BIT(3) QUOTIENT_BIT(2) QUOTIENT_BIT(1) QUOTIENT_BIT(0)
    sf_sticky = x != 0;
    return pack64(sign, e, q);
}

/* One root bit, worth 2^n, for the remainder r and the doubled root so
   far v, both in units of 2^-58 (see __sq_dsqrt). */
#define ROOT_BIT(n)          \
    r += r;                  \
    t = r - v - (1L << (n)); \
    if (t >= 0) r = t, v += 2 * (1L << (n));

unsigned long __sq_dsqrt(unsigned long a) {
    long x = (long)a, m, e, half, r, v, t;
    if (x < 0) {
        if (a == SIGN64) return a;
        if ((long)(a - SIGN64) > INF64) return quiet64(a);
        return NAN64;
    }
    if (x >= INF64) return x > INF64 ? quiet64(a) : a;
    if (x == 0) return 0;
    m = unpack64(x);
    e = sf_e;
    /* unbiased exponent made even; the significand takes the odd bit */
    if (!is_odd(e + 64)) {
        m += m;
        e--;
    }
    half = SHR_BYTES((e + 1025) * 128, 1) - 1024; /* (e - 1023) / 2 */
    /* y = m / 2^52 in [1, 4) in units of 2^-58. Root bits one per step
       (unrolled, so that each bit is a constant) from q = 1: the bit b is
       taken when 2^i (y - q^2) (r, which stays below 2^61) doubled reaches
       2q + b (v + b, v = 2q). */
    r = m * 64 - (1L << 58);
    v = 1L << 59;
    ROOT_BIT(57) ROOT_BIT(56) ROOT_BIT(55) ROOT_BIT(54) ROOT_BIT(53) ROOT_BIT(52)
    ROOT_BIT(51) ROOT_BIT(50) ROOT_BIT(49) ROOT_BIT(48) ROOT_BIT(47) ROOT_BIT(46)
    ROOT_BIT(45) ROOT_BIT(44) ROOT_BIT(43) ROOT_BIT(42) ROOT_BIT(41) ROOT_BIT(40)
    ROOT_BIT(39) ROOT_BIT(38) ROOT_BIT(37) ROOT_BIT(36) ROOT_BIT(35) ROOT_BIT(34)
    ROOT_BIT(33) ROOT_BIT(32) ROOT_BIT(31) ROOT_BIT(30) ROOT_BIT(29) ROOT_BIT(28)
    ROOT_BIT(27) ROOT_BIT(26) ROOT_BIT(25) ROOT_BIT(24) ROOT_BIT(23) ROOT_BIT(22)
    ROOT_BIT(21) ROOT_BIT(20) ROOT_BIT(19) ROOT_BIT(18) ROOT_BIT(17) ROOT_BIT(16)
    ROOT_BIT(15) ROOT_BIT(14) ROOT_BIT(13) ROOT_BIT(12) ROOT_BIT(11) ROOT_BIT(10)
    ROOT_BIT(9) ROOT_BIT(8) ROOT_BIT(7) ROOT_BIT(6) ROOT_BIT(5) ROOT_BIT(4)
    sf_sticky = r != 0;
    /* v = 2q: 55 root bits, the last at 2^5 */
    return pack64(0, half + 1024, v);
}

/* -1, 0 or 1 as a is below, equal to or above b; 2 when unordered. x and
   y are the magnitudes, sx and sy the signs. */
static long compare(long x, long sx, long y, long sy, long inf) {
    if (x > inf || y > inf) return 2;
    if (sx) x = -x; /* -0 meets +0 as equal */
    if (sy) y = -y;
    if (x < y) return -1;
    return x > y;
}

long __sq_dcmp(unsigned long a, unsigned long b) {
    long x = (long)a, y = (long)b, sx = 0, sy = 0;
    if (x < 0) {
        sx = 1;
        x = (long)(a - SIGN64);
    }
    if (y < 0) {
        sy = 1;
        y = (long)(b - SIGN64);
    }
    return compare(x, sx, y, sy, INF64);
}

long __sq_fcmp(unsigned long a, unsigned long b) {
    long x = (long)a, y = (long)b, sx = 0, sy = 0;
    if (x >= SIGN32) {
        sx = 1;
        x -= SIGN32;
    }
    if (y >= SIGN32) {
        sy = 1;
        y -= SIGN32;
    }
    return compare(x, sx, y, sy, INF32);
}

/* sign * v rounded to a double (is_double) or a float. */
static unsigned long from_magnitude(long sign, unsigned long v, long is_double) {
    long e = 60, s = (long)v;
    if (v == 0) return 0;
    sf_sticky = 0;
    if (s < 0) {
        /* v / 2 keeps its dropped bit as sticky */
        s = shr_sticky((long)(v - SIGN64), 1) + 0x4000000000000000L;
        e = 61;
    }
    if (is_double) return pack64(sign, e + 1023, s);
    return pack32(sign, e + 127, s);
}

unsigned long __sq_dfroml(long v) {
    if (v < 0) return from_magnitude(1, 0 - (unsigned long)v, 1);
    return from_magnitude(0, (unsigned long)v, 1);
}

unsigned long __sq_dfromul(unsigned long v) { return from_magnitude(0, v, 1); }

unsigned long __sq_ffroml(long v) {
    if (v < 0) return from_magnitude(1, 0 - (unsigned long)v, 0);
    return from_magnitude(0, (unsigned long)v, 0);
}

unsigned long __sq_ffromul(unsigned long v) { return from_magnitude(0, v, 0); }

/* |a| truncated to an integer, for a magnitude x in [1, 2^64). */
static unsigned long truncate64(long x) {
    long m = unpack64(x), n = 1075 - sf_e;
    unsigned long u;
    if (n >= 0) return (unsigned long)shr_sticky(m, n);
    u = (unsigned long)m;
    while (n < 0) {
        u += u;
        n++;
    }
    return u;
}

long __sq_dtol(unsigned long a) {
    long x = (long)a;
    unsigned long u;
    if (x < 0) x = (long)(a - SIGN64);
    /* |a| >= 2^63, infinities and NaNs give the invalid-result pattern */
    if (x >= 0x43E0000000000000L) return (long)SIGN64;
    if (x < 0x3FF0000000000000L) return 0;
    u = truncate64(x);
    if ((long)a < 0) u = 0 - u;
    return (long)u;
}

/* Below 2^63 (and NaN) as a long; [2^63, 2^64) exactly; above, 0. */
unsigned long __sq_dtoul(unsigned long a) {
    long x = (long)a;
    if (x >= 0x43E0000000000000L && x <= INF64) {
        if (x >= 0x43F0000000000000L) return 0;
        return truncate64(x);
    }
    return (unsigned long)__sq_dtol(a);
}

/* A finite nonzero float magnitude's significand in [2^23, 2^24), its
   biased exponent in sf_e (subnormals are normalised, to exponents <= 0). */
static long unpack32(long x) {
    long t = SHR_BYTES(x, 2); /* exponent * 128 + top 7 fraction bits */
    long e = SHR_BYTES(t * 2, 1);
    long m = x - SHL_BYTES(e * 128, 2);
    if (e) {
        sf_e = e;
        return m + 0x800000;
    }
    e = 1;
    while (m < 0x800000) {
        m += m;
        e--;
    }
    sf_e = e;
    return m;
}

unsigned long __sq_ftod(unsigned long f) {
    long x = (long)f, sign = 0, m;
    unsigned long r;
    if (x >= SIGN32) {
        sign = 1;
        x -= SIGN32;
    }
    if (x >= INF32) {
        r = INF64;
        m = x - INF32;
        if (m) {
            if (m < 0x400000) m += 0x400000;
            r += SHL_BYTES(m * 32, 3);
        }
    } else if (x == 0) {
        r = 0;
    } else {
        m = unpack32(x);
        /* the hidden bit of m adds 1 to the exponent field */
        r = SHL_BYTES((sf_e + 895) * 16, 6);
        r += SHL_BYTES(m * 32, 3);
    }
    return sign ? r + SIGN64 : r;
}

unsigned long __sq_dtof(unsigned long d) {
    long x = (long)d, sign = 0, m;
    if (x < 0) {
        sign = 1;
        x = (long)(d - SIGN64);
    }
    if (x >= INF64) {
        long r = INF32;
        if (x > INF64) {
            /* the fraction's top 23 bits, quieted */
            m = SHR_BYTES((x - INF64) * 8, 4);
            if (m < 0x400000) m += 0x400000;
            r += m;
        }
        return sign ? (unsigned long)(r + SIGN32) : (unsigned long)r;
    }
    if (x == 0) return sign ? SIGN32 : 0;
    m = unpack64(x);
    sf_sticky = 0;
    return pack32(sign, sf_e - 888, m);
}

long __sq_ftol(unsigned long a) { return __sq_dtol(__sq_ftod(a)); }

unsigned long __sq_ftoul(unsigned long a) { return __sq_dtoul(__sq_ftod(a)); }

/* Float addition with b's sign flipped when negate_b. The larger
   magnitude's significand goes to bit 54 and the smaller's below it by the
   exponent difference, so that the sum is exact in a word. A smaller
   operand more than 31 places down is below a quarter of the larger's
   ulp, which is then the result. Infinities
   and NaNs take the double operation on the widened operands, rounded
   once (double's 53 bits make that exact). */
static unsigned long add32(unsigned long a, unsigned long b, long negate_b) {
    long sa = 0, sb = negate_b, x = (long)a, y = (long)b, ma, mb, ea, n;
    if (x >= SIGN32) sa = 1, x -= SIGN32;
    if (y >= SIGN32) sb = 1 - sb, y -= SIGN32;
    if (x >= INF32 || y >= INF32) return __sq_dtof(add64(__sq_ftod(a), __sq_ftod(b), negate_b));
    if (x < y) {
        n = x, x = y, y = n;
        n = sa, sa = sb, sb = n;
    }
    if (y == 0) {
        if (x == 0) return sa && sb ? SIGN32 : 0;
        return sa ? (unsigned long)(x + SIGN32) : (unsigned long)x;
    }
    ma = unpack32(x);
    ea = sf_e;
    mb = unpack32(y);
    n = 31 - (ea - sf_e); /* mb's shift left */
    if (n < 0) return sa ? (unsigned long)(x + SIGN32) : (unsigned long)x;
    if (n >= 16) mb = SHL_BYTES(mb, 2), n -= 16;
    if (n >= 8) mb = SHL_BYTES(mb, 1), n -= 8;
    if (n >= 4) mb *= 16, n -= 4;
    if (n >= 2) mb *= 4, n -= 2;
    if (n) mb += mb;
    ma = SHL_BYTES(ma * 128, 3);
    sf_sticky = 0;
    if (sa == sb) {
        ma += mb;
    } else {
        ma -= mb;
        if (ma == 0) return 0;
    }
    return pack32(sa, ea + 6, ma);
}

unsigned long __sq_fadd(unsigned long a, unsigned long b) { return add32(a, b, 0); }

unsigned long __sq_fsub(unsigned long a, unsigned long b) { return add32(a, b, 1); }

/* As the double square root with 26 root bits; zeros, negatives,
   infinities and NaNs take the double one on the widened operand. */
unsigned long __sq_fsqrt(unsigned long a) {
    long x = (long)a, m, e, half, r, v, t;
    if (x == 0 || x >= INF32) return __sq_dtof(__sq_dsqrt(__sq_ftod(a)));
    m = unpack32(x);
    e = sf_e;
    if (!is_odd(e + 64)) {
        m += m;
        e--;
    }
    half = SHR_BYTES((e + 129) * 128, 1) - 128; /* (e - 127) / 2 */
    r = SHL_BYTES(m * 8, 4) - (1L << 58);      /* m / 2^23 in units of 2^-58, less 1 */
    v = 1L << 59;
    ROOT_BIT(57) ROOT_BIT(56) ROOT_BIT(55) ROOT_BIT(54) ROOT_BIT(53) ROOT_BIT(52) ROOT_BIT(51)
    ROOT_BIT(50) ROOT_BIT(49) ROOT_BIT(48) ROOT_BIT(47) ROOT_BIT(46) ROOT_BIT(45) ROOT_BIT(44)
    ROOT_BIT(43) ROOT_BIT(42) ROOT_BIT(41) ROOT_BIT(40) ROOT_BIT(39) ROOT_BIT(38) ROOT_BIT(37)
    ROOT_BIT(36) ROOT_BIT(35) ROOT_BIT(34) ROOT_BIT(33)
    sf_sticky = r != 0;
    /* v = 2q: 26 root bits, the last at 2^34 */
    return pack32(0, half + 160, SHR_BYTES(v, 4));
}

/* Finite nonzero operands multiply and divide their own 24-bit
   significands: the product fits a word. */
unsigned long __sq_fmul(unsigned long a, unsigned long b) {
    long sign = 0, x = (long)a, y = (long)b, e;
    if (x >= SIGN32) sign = 1, x -= SIGN32;
    if (y >= SIGN32) sign = 1 - sign, y -= SIGN32;
    if (x == 0 || y == 0 || x >= INF32 || y >= INF32) return __sq_dtof(__sq_dmul(__sq_ftod(a), __sq_ftod(b)));
    x = unpack32(x);
    e = sf_e;
    y = unpack32(y);
    sf_sticky = 0;
    return pack32(sign, e + sf_e - 113, x * y);
}

unsigned long __sq_fdiv(unsigned long a, unsigned long b) {
    long sign = 0, x = (long)a, y = (long)b, e, q = 0, d;
    if (x >= SIGN32) sign = 1, x -= SIGN32;
    if (y >= SIGN32) sign = 1 - sign, y -= SIGN32;
    if (x == 0 || y == 0 || x >= INF32 || y >= INF32) return __sq_dtof(__sq_ddiv(__sq_ftod(a), __sq_ftod(b)));
    x = unpack32(x);
    e = sf_e;
    y = unpack32(y);
    e += 162 - sf_e;
    if (x < y) {
        x += x;
        e--;
    }
    /* 26 quotient bits: q in [2^25, 2^26) */
    QUOTIENT_BIT(25) QUOTIENT_BIT(24) QUOTIENT_BIT(23) QUOTIENT_BIT(22) QUOTIENT_BIT(21) QUOTIENT_BIT(20)
    QUOTIENT_BIT(19) QUOTIENT_BIT(18) QUOTIENT_BIT(17) QUOTIENT_BIT(16) QUOTIENT_BIT(15) QUOTIENT_BIT(14)
    QUOTIENT_BIT(13) QUOTIENT_BIT(12) QUOTIENT_BIT(11) QUOTIENT_BIT(10) QUOTIENT_BIT(9) QUOTIENT_BIT(8)
    QUOTIENT_BIT(7) QUOTIENT_BIT(6) QUOTIENT_BIT(5) QUOTIENT_BIT(4) QUOTIENT_BIT(3) QUOTIENT_BIT(2)
    QUOTIENT_BIT(1) QUOTIENT_BIT(0)
    sf_sticky = x != 0;
    return pack32(sign, e, q);
}
