/* Elementary functions on IEEE binary64, written with exact double
   operations and 64-bit integer arithmetic only. A double's bits are reached
   through a union with unsigned long (both one 64-bit word).

   The exact functions (sqrt, fmod, remainder, rounding, scaling, sign and
   neighbour functions) are exact. The others carry intermediate results as
   unevaluated sums hi + lo of two doubles where rounding would cost accuracy
   and round once at the end: their error stays below 0.82 units in the last
   place, about 0.5 for most. Arguments of sin, cos and tan are reduced
   exactly over the whole double range. Special values, the sign of NaN
   results and errno follow the host library. The float functions compute in
   double and round once. The polynomial coefficients and tables are printed
   by scripts/math_fit.py (Chebyshev fits in high precision). */
#include <errno.h>
#include <math.h>
#include <stdint.h>

typedef union {
    double d;
    unsigned long u;
} dbits;

typedef union {
    float f;
    uint32_t u;
} fbits;

#define SIGN_MASK 0x8000000000000000UL
#define EXP_MASK 0x7ff0000000000000UL /* also the bits of +infinity */
#define INF_BITS EXP_MASK
#define MIN_NORMAL 0x0010000000000000UL

static unsigned long bits_of(double x) {
    dbits b;
    b.d = x;
    return b.u;
}

static double from_bits(unsigned long u) {
    dbits b;
    b.u = u;
    return b.d;
}

/* Bit operations are costly on the guest machine, comparisons, additions
   and left shifts cheap, right shifts cost per bit kept: so signs are tested
   by comparison, fields are cleared by subtraction, and masks are formed by
   shifting out. */

/* The bits of |x| */
static unsigned long abs_bits(double x) {
    unsigned long u = bits_of(x);
    return u >= SIGN_MASK ? u - SIGN_MASK : u;
}

/* Biased exponent of the bits of |x| */
static long exp_field(unsigned long a) {
    return (long)(a >> 52);
}

/* 2^n for -1022 <= n <= 1023 */
static double pow2(long n) {
    return from_bits((unsigned long)(n + 1023) << 52);
}

static int is_nan(double x) {
    return abs_bits(x) > EXP_MASK;
}

static int is_inf(double x) {
    return abs_bits(x) == EXP_MASK;
}

/* Non-zero when x is NaN or infinite. */
static int non_finite(double x) {
    return abs_bits(x) >= EXP_MASK;
}

/* A NaN argument, quietened: the first NaN of x, y. */
static double nan_of(double x, double y) {
    return is_nan(x) ? x + x : y + y;
}

/* The NaN an invalid operation produces (sign bit set); volatile keeps the
   division from being folded at compile time. */
static double invalid(void) {
    volatile double z = 0.0;
    return z / z;
}

static double domain_error(void) {
    errno = EDOM;
    return invalid();
}

/* The same with the sign bit clear, as some functions return it. */
static double domain_error_pos(void) {
    errno = EDOM;
    return -invalid();
}

static double range_error(double r) {
    errno = ERANGE;
    return r;
}

/* ---- exact sums and products of doubles ---- */

/* s + *e == a + b exactly, provided |a| >= |b| or a == 0. */
static double fast_two_sum(double a, double b, double *e) {
    double s = a + b;
    *e = b - (s - a);
    return s;
}

/* s + *e == a + b exactly. */
static double two_sum(double a, double b, double *e) {
    double s = a + b;
    double bb = s - a;
    *e = (a - (s - bb)) + (b - bb);
    return s;
}

/* Upper 26 significant bits of a (the rest is a - split_hi(a), exact). */
static double split_hi(double a) {
    return from_bits((bits_of(a) >> 27) << 27);
}

/* p + *e == a * b to within 2^-104 relative to p. */
static double two_prod(double a, double b, double *e) {
    double p = a * b;
    double ah = split_hi(a), al = a - ah;
    double bh = split_hi(b), bl = b - bh;
    *e = (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
    return p;
}

/* (ah + al) / (bh + bl) as hi + *lo. */
static double dd_div(double ah, double al, double bh, double bl, double *lo) {
    double q = ah / bh, pe, p = two_prod(q, bh, &pe);
    double r = ((((ah - p) - pe) + al) - q * bl) / bh;
    double h = q + r;
    *lo = r - (h - q);
    return h;
}

/* sqrt(wh + wl) as hi + *lo, for wh > 0. */
static double dd_sqrt(double wh, double wl, double *lo) {
    double s = sqrt(wh), pe, p = two_prod(s, s, &pe);
    *lo = (((wh - p) - pe) + wl) / (s + s);
    return s;
}

/* ---- sign, classification, neighbours ---- */

double fabs(double x) {
    return from_bits(abs_bits(x));
}

double copysign(double x, double y) {
    return from_bits(abs_bits(x) + (bits_of(y) >= SIGN_MASK ? SIGN_MASK : 0));
}

int __fpclassify(double x) {
    unsigned long a = abs_bits(x);
    if (a > EXP_MASK)
        return FP_NAN;
    if (a == EXP_MASK)
        return FP_INFINITE;
    if (a == 0)
        return FP_ZERO;
    if (a < MIN_NORMAL)
        return FP_SUBNORMAL;
    return FP_NORMAL;
}

/* 1 for +inf, -1 for -inf (as the host's library answers), else 0. */
int __isinf(double x) {
    unsigned long u = bits_of(x);
    if (u == INF_BITS)
        return 1;
    return u == INF_BITS + SIGN_MASK ? -1 : 0;
}

int __signbit(double x) {
    return bits_of(x) >= SIGN_MASK;
}

double nextafter(double x, double y) {
    unsigned long u;
    double r;
    if (is_nan(x) || is_nan(y))
        return nan_of(y, x);
    if (x == y)
        return y;
    if (x == 0.0)
        r = from_bits((bits_of(y) >= SIGN_MASK ? SIGN_MASK : 0) + 1);
    else {
        u = bits_of(x);
        /* Away from zero when x and y - x have the same sign. */
        if ((x < y) == (x > 0.0))
            u++;
        else
            u--;
        r = from_bits(u);
        if (is_inf(r) || abs_bits(r) < MIN_NORMAL)
            errno = ERANGE;
    }
    return r;
}

double fmin(double x, double y) {
    if (is_nan(x) || is_nan(y))
        return is_nan(x) && is_nan(y) ? x + x : (is_nan(x) ? y : x);
    return x < y ? x : y;
}

double fmax(double x, double y) {
    if (is_nan(x) || is_nan(y))
        return is_nan(x) && is_nan(y) ? x + x : (is_nan(x) ? y : x);
    return x > y ? x : y;
}

double fdim(double x, double y) {
    double r;
    if (is_nan(x) || is_nan(y))
        return nan_of(x, y);
    if (!(x > y))
        return 0.0;
    r = x - y;
    if (is_inf(r) && !is_inf(x) && !is_inf(y))
        errno = ERANGE;
    return r;
}

/* ---- rounding to integers ---- */

double trunc(double x) {
    unsigned long u = bits_of(x);
    long e = exp_field(abs_bits(x)) - 1023;
    if (e >= 52)
        return x; /* integral, infinite or NaN */
    if (e < 0)
        return from_bits(u >= SIGN_MASK ? SIGN_MASK : 0);
    return from_bits((u >> (52 - e)) << (52 - e));
}

double floor(double x) {
    double t = trunc(x);
    return t > x ? t - 1.0 : t;
}

double ceil(double x) {
    double t = trunc(x);
    return t < x ? t + 1.0 : t;
}

double round(double x) {
    double t = trunc(x);
    if (fabs(x - t) >= 0.5)
        t += copysign(1.0, x);
    return t;
}

/* Round to nearest, ties to even: adding 2^52 leaves no fraction bits. */
double rint(double x) {
    double a = fabs(x);
    if (a < 0x1p52)
        return copysign((a + 0x1p52) - 0x1p52, x);
    return x;
}

double nearbyint(double x) {
    return rint(x);
}

long lround(double x) {
    double r = round(x);
    if (!(r >= -0x1p63 && r < 0x1p63))
        return -0x7fffffffffffffffL - 1;
    return (long)r;
}

double modf(double x, double *ip) {
    double t = trunc(x);
    *ip = t;
    if (is_inf(x))
        return copysign(0.0, x);
    return copysign(x - t, x);
}

/* ---- exponent manipulation ---- */

double frexp(double x, int *e) {
    unsigned long u = bits_of(x);
    long be = exp_field(abs_bits(x)), adj = 0;
    if (be == 0x7ff || x == 0.0) {
        *e = 0;
        return x + x;
    }
    if (be == 0) {
        u = bits_of(x * 0x1p64);
        be = exp_field(abs_bits(from_bits(u)));
        adj = 64;
    }
    *e = (int)(be - 1022 - adj);
    /* replace the exponent field by that of 0.5 */
    return from_bits(u - ((unsigned long)(be - 1022) << 52));
}

/* x * 2^n with one rounding: the intermediate steps are exact. */
static double scale_exact(double x, int n) {
    long k = n;
    if (k > 1023) {
        x *= 0x1p1023;
        k -= 1023;
        if (k > 1023) {
            x *= 0x1p1023;
            k -= 1023;
            if (k > 1023)
                k = 1023;
        }
    } else if (k < -1022) {
        x *= 0x1p-969; /* 2^-1022 * 2^53: stays normal for the next step */
        k += 969;
        if (k < -1022) {
            x *= 0x1p-969;
            k += 969;
            if (k < -1022)
                k = -1022;
        }
    }
    return x * pow2(k);
}

double scalbn(double x, int n) {
    double r = scale_exact(x, n);
    if (!non_finite(x) && x != 0.0 && (is_inf(r) || r == 0.0))
        errno = ERANGE;
    return r;
}

double ldexp(double x, int n) {
    return scalbn(x, n);
}

/* ---- remainders ---- */

/* |x| mod |y| for finite x and finite non-zero y, exact; *odd receives
   the lowest bit of the integer quotient. */
static double mod_core(double x, double y, int *odd) {
    unsigned long ux = abs_bits(x), uy = abs_bits(y);
    unsigned long mx, my, r, q;
    long ex, ey, d;
    if (ux < uy) {
        *odd = 0;
        return from_bits(ux);
    }
    ex = -1075;
    if (ux < MIN_NORMAL) {
        ux = bits_of(from_bits(ux) * 0x1p64);
        ex -= 64;
    }
    ey = -1075;
    if (uy < MIN_NORMAL) {
        uy = bits_of(from_bits(uy) * 0x1p64);
        ey -= 64;
    }
    ex += exp_field(ux);
    ey += exp_field(uy);
    /* keep the fraction and the implicit bit */
    mx = ux - ((unsigned long)(exp_field(ux) - 1) << 52);
    my = uy - ((unsigned long)(exp_field(uy) - 1) << 52);
    /* |x| = mx * 2^ex, |y| = my * 2^ey, ex >= ey: long division, eleven
       bits at a time so that r << 11 fits in 64 bits. */
    r = mx;
    for (d = ex - ey; d > 11; d -= 11)
        r = (r << 11) % my;
    r <<= d;
    q = r / my;
    r -= q * my;
    *odd = q != (q >> 1) << 1;
    return scale_exact((double)r, (int)ey);
}

double fmod(double x, double y) {
    int odd;
    if (is_nan(x) || is_nan(y))
        return nan_of(x, y);
    if (is_inf(x) || y == 0.0)
        return domain_error();
    if (is_inf(y))
        return x;
    return copysign(mod_core(x, y, &odd), x);
}

double remainder(double x, double y) {
    int odd;
    double r, ay;
    if (is_nan(x) || is_nan(y))
        return nan_of(y, x);
    if (is_inf(x) || y == 0.0)
        return domain_error();
    if (is_inf(y))
        return x;
    r = mod_core(x, y, &odd);
    ay = fabs(y);
    /* Compare r with ay / 2 without rounding: halve ay only while exact. */
    if (ay >= 0x1p-1021 ? (r > 0.5 * ay || (r == 0.5 * ay && odd))
                        : (r + r > ay || (r + r == ay && odd)))
        r -= ay;
    return __signbit(x) ? -r : r;
}

/* ---- square root, cube root, hypotenuse ---- */

/* The C library's exact software square root (as the host's hardware's). */
unsigned long __sq_dsqrt(unsigned long a);

double sqrt(double x) {
    if (x < 0.0)
        return domain_error();
    return from_bits(__sq_dsqrt(bits_of(x)));
}

static const double CBRT_P[] = {0x1.6ef7d7cd66d8cp-1, 0x1.50ba80e69b747p-2,
                                -0x1.16bdce74d65dbp-5, 0x1.aaa35d014643bp-10};

double cbrt(double x) {
    unsigned long u = abs_bits(x);
    long e, k, be;
    double m, y, y3, pe, p, ce, c;
    if (non_finite(x) || x == 0.0)
        return x + x;
    e = -1023;
    if (u < MIN_NORMAL) {
        u = bits_of(from_bits(u) * 0x1p54);
        e -= 54;
    }
    be = exp_field(u);
    e += be;
    k = (e + 3000) / 3 - 1000; /* floor(e / 3) */
    m = from_bits(u - ((unsigned long)(be - 1023 - (e - 3 * k)) << 52));
    /* m in [1, 8): a cubic start within 1%, two Halley steps, then one
       Newton correction from the exact residual m - y^3. */
    y = CBRT_P[0] + m * (CBRT_P[1] + m * (CBRT_P[2] + m * CBRT_P[3]));
    y3 = y * y * y;
    y = y * (y3 + m + m) / (y3 + y3 + m);
    y3 = y * y * y;
    y = y * (y3 + m + m) / (y3 + y3 + m);
    p = two_prod(y, y, &pe);
    c = two_prod(p, y, &ce);
    y += (((m - c) - ce) - pe * y) / (3.0 * p);
    y *= pow2(k);
    return x < 0.0 ? -y : y;
}

double hypot(double x, double y) {
    double a = fabs(x), b = fabs(y), t, scale = 1.0, p, pe, q, qe, s, se, r;
    if (is_inf(a) || is_inf(b))
        return from_bits(INF_BITS);
    if (is_nan(a) || is_nan(b))
        return nan_of(x, y);
    if (a < b) {
        t = a;
        a = b;
        b = t;
    }
    if (b == 0.0 || exp_field(bits_of(a)) - exp_field(bits_of(b)) > 60)
        return a + b;
    if (a > 0x1p500) {
        a *= 0x1p-600;
        b *= 0x1p-600;
        scale = 0x1p600;
    } else if (b < 0x1p-500) {
        a *= 0x1p600;
        b *= 0x1p600;
        scale = 0x1p-600;
    }
    p = two_prod(a, a, &pe);
    q = two_prod(b, b, &qe);
    s = fast_two_sum(p, q, &se);
    r = dd_sqrt(s, se + pe + qe, &t);
    r = (r + t) * scale;
    if (is_inf(r))
        errno = ERANGE;
    return r;
}

/* ---- exponentials ---- */

#define LN2_HI 0x1.62e42fefa3800p-1 /* 42 bits: k * LN2_HI is exact */
#define LN2_LO 0x1.ef35793c76730p-45
#define LN2_D 0x1.62e42fefa39efp-1 /* ln 2 as hi + lo */
#define LN2_DL 0x1.abc9e3b39803fp-56
#define ROUND_C 0x1.8p52 /* adding it rounds to an integer */

/* e^x = 2^m * 2^(j/64) * e^v with |v| <= ln2/128: the table holds 2^(j/64)
   as hi, lo and e^v - 1 = v + v^2 E(v). */
#define LN2_64_HI 0x1.62e42fefa0000p-7 /* 36 bits: n * LN2_64_HI is exact */
#define LN2_64_LO 0x1.cf79abc9e3b3ap-46
#define INV_LN2_64 0x1.71547652b82fep+6
static const double EXP_E[] = {0x1.0000000000000p-1, 0x1.5555555554dd4p-3,
                               0x1.5555555555195p-5, 0x1.111120af69dd1p-7,
                               0x1.6c16d10a6f781p-10};
static const double EXP_TAB[64][2] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

/* 2^(kd/64) * e^(v + rr) = 2^*k * (s + *t) with s = 2^(j/64) returned and
   |*t| < 0.012, for an integer |kd| < 2^17 and |v| <= ln2/128. */
static double exp_table(double kd, double v, double rr, long *k, double *t) {
    double p, s;
    /* kd = 64 m + j with 0 <= j < 64, from a positive bias */
    unsigned long n = (unsigned long)((long)kd + 0x20000), q = n >> 6;
    long j = (long)(n - (q << 6));
    p = v + v * v * (EXP_E[0] + v * (EXP_E[1] + v * (EXP_E[2] + v * (EXP_E[3] + v * EXP_E[4]))));
    s = EXP_TAB[j][0];
    *t = EXP_TAB[j][1] + s * (p + rr);
    *k = (long)q - 0x800;
    return s;
}

/* e^(xh + xl) = 2^*k * (s + *t) as above; |xh| < 1100, |xl| <= ulp(xh). */
static double exp_core(double xh, double xl, long *k, double *t) {
    double kd = (xh * INV_LN2_64 + ROUND_C) - ROUND_C;
    double rh = xh - kd * LN2_64_HI, rl = xl - kd * LN2_64_LO;
    double rr, v = fast_two_sum(rh, rl, &rr);
    return exp_table(kd, v, rr, k, t);
}

/* Rational form of e^x on |x| <= ln2/2: with c = x - x^2 Q(x^2),
   e^x = 1 + x + x c / (2 - c). */
static const double EXP_Q[] = {0x1.5555555555553p-3, -0x1.6c16c16c0abefp-9,
                               0x1.1566ab5c10700p-14, -0x1.bbd53212e4e03p-20,
                               0x1.63f26ac3ff408p-25};

/* e^x - 1 as hi + *lo for |x| <= ln2/2, to a few units of 2^-60 relative */
static double expm1_small(double x, double *lo) {
    double pe, p = two_prod(x, x, &pe), q, c, e, h, t;
    q = EXP_Q[0] + p * (EXP_Q[1] + p * (EXP_Q[2] + p * (EXP_Q[3] + p * EXP_Q[4])));
    c = x - p * q;
    /* x + x^2/2 + (x c / (2 - c) - x^2/2), the last term in a form without
       cancellation */
    h = fast_two_sum(x, 0.5 * p, &e);
    t = (e + 0.5 * pe) + p * (c - 2.0 * x * q) / (4.0 - 2.0 * c);
    x = h + t;
    *lo = (h - x) + t;
    return x;
}

/* (s + t) * 2^k for k in [-1100, 1100] */
static double scale2(double s, double t, long k) {
    double y = s + t;
    if (k > 1023)
        return y * 2.0 * pow2(k - 1);
    if (k < -1021)
        return y * pow2(k + 1000) * 0x1p-1000;
    return y * pow2(k);
}

/* e^(xh + xl), result finite and positive or a range error */
static double exp_dd(double xh, double xl) {
    long k;
    double t, s = exp_core(xh, xl, &k, &t), y = scale2(s, t, k);
    if (is_inf(y) || y == 0.0)
        errno = ERANGE;
    return y;
}

#define EXP_MAX 0x1.62e42fefa39efp+9 /* ln(DBL_MAX) rounded down */
#define EXP_MIN -0x1.74910d52d3052p+9 /* below it e^x rounds to 0 */

double exp(double x) {
    if (is_nan(x))
        return x + x;
    if (x > EXP_MAX)
        return is_inf(x) ? x : range_error(from_bits(INF_BITS));
    if (x < EXP_MIN)
        return is_inf(x) ? 0.0 : range_error(0.0);
    if (fabs(x) < 0x1p-54)
        return 1.0 + x;
    return exp_dd(x, 0.0);
}

/* 2^x = 2^(kd/64) * e^(v ln 2) with v = x - kd/64 exact; rounding v ln 2
   costs only 2^-60 relative, as |v| <= 1/128. */
double exp2(double x) {
    long k;
    double kd, t, s, y;
    if (is_nan(x))
        return x + x;
    if (x >= 1024.0)
        return is_inf(x) ? x : range_error(from_bits(INF_BITS));
    if (x < -1075.0)
        return is_inf(x) ? 0.0 : range_error(0.0);
    kd = (x * 64.0 + ROUND_C) - ROUND_C;
    s = exp_table(kd, (x - kd * 0.015625) * LN2_D, 0.0, &k, &t);
    y = scale2(s, t, k);
    if (is_inf(y) || y == 0.0)
        errno = ERANGE;
    return y;
}

/* e^x - 1 as hi + *lo for |x| < 710 */
static double expm1_dd(double x, double *lo) {
    long k;
    double t, s, h, a, p, u, ue;
    if (fabs(x) <= 0.34)
        return expm1_small(x, lo);
    s = exp_core(x, 0.0, &k, &t);
    if (k > 1023) {
        *lo = 0.0;
        return scale2(s, t, k);
    }
    p = pow2(k);
    a = s * p;
    u = two_sum(a, -1.0, &ue);
    ue += t * p;
    h = u + ue;
    *lo = (u - h) + ue;
    return h;
}

double expm1(double x) {
    double lo, y;
    if (is_nan(x))
        return x + x;
    if (x > EXP_MAX)
        return is_inf(x) ? x : range_error(from_bits(INF_BITS));
    if (x < -40.0)
        return -1.0;
    if (fabs(x) < 0x1p-54)
        return x;
    y = expm1_dd(x, &lo);
    if (is_inf(y))
        errno = ERANGE;
    return y;
}

/* ---- logarithms ---- */

/* log(1 + r) = r - r^2/2 + r^3 P(r) on |r| <= 0.0092 */
static const double LOG_P[] = {0x1.5555555555555p-2, -0x1.0000000000077p-2,
                               0x1.9999999999a73p-3, -0x1.5555553fcaecbp-3,
                               0x1.24924910fd2d9p-3, -0x1.0007c43551cbfp-3,
                               0x1.c72a90b4f2869p-4};

/* For j = 0..64: 1/(1 + j/64) rounded to 9 bits, and -log of that value
   as hi + lo. The last row uses the split of ln 2 that k * ln 2 uses, so
   that the two cancel exactly just below 1. */
static const double LOG_TAB[65][3] = {
    {0x1.0000000000000p+0, 0.0, 0.0},
    {0x1.f800000000000p-1, 0x1.0205658935847p-6, 0x1.27c8e8416e71fp-60},
    {0x1.f000000000000p-1, 0x1.0415d89e74444p-5, 0x1.c05cf1d753622p-59},
    {0x1.e900000000000p-1, 0x1.788595a3577bap-5, 0x1.e5ef898b67923p-59},
    {0x1.e200000000000p-1, 0x1.eea31c006b87cp-5, -0x1.3e4fc93b7b66cp-59},
    {0x1.db00000000000p-1, 0x1.333d7f8183f4bp-4, 0x1.a92afc8ef70b1p-58},
    {0x1.d400000000000p-1, 0x1.700d30aeac0e1p-4, -0x1.72566212cdd05p-61},
    {0x1.ce00000000000p-1, 0x1.a4e7640b1bc38p-4, -0x1.5b5ca203e4259p-58},
    {0x1.c700000000000p-1, 0x1.e3707ee30487bp-4, 0x1.09ccecd579d99p-58},
    {0x1.c100000000000p-1, 0x1.0ce7ecdccc28dp-3, -0x1.692a0055dc959p-57},
    {0x1.bb00000000000p-1, 0x1.28753bc11aba5p-3, -0x1.6394d9fa33311p-57},
    {0x1.b500000000000p-1, 0x1.4462b9dc9b3dcp-3, -0x1.629c46c186385p-58},
    {0x1.af00000000000p-1, 0x1.60b3100b09476p-3, -0x1.5b2623e05016bp-58},
    {0x1.aa00000000000p-1, 0x1.7898d85444c73p-3, 0x1.ef8f6ebcfb201p-58},
    {0x1.a400000000000p-1, 0x1.95a5adcf7017fp-3, 0x1.142c507fb7a3dp-58},
    {0x1.9f00000000000p-1, 0x1.ae2ca6f672bd4p-3, 0x1.ab5ca9eaa088ap-57},
    {0x1.9a00000000000p-1, 0x1.c6ffbc6f00f71p-3, -0x1.8e58b2c57a4a5p-57},
    {0x1.9500000000000p-1, 0x1.e020cc6235ab5p-3, 0x1.fea48dd7b81d1p-58},
    {0x1.9000000000000p-1, 0x1.f991c6cb3b379p-3, 0x1.f665066f980a2p-57},
    {0x1.8b00000000000p-1, 0x1.09aa572e6c6d4p-2, 0x1.43c2e68684d53p-57},
    {0x1.8600000000000p-1, 0x1.16b5ccbacfb73p-2, 0x1.66fbd28b40935p-56},
    {0x1.8200000000000p-1, 0x1.214456d0eb8d4p-2, 0x1.f7ae91aeba60ap-57},
    {0x1.7d00000000000p-1, 0x1.2e9e2bce12286p-2, 0x1.8251a3b83d97ap-62},
    {0x1.7900000000000p-1, 0x1.396ce359bbf54p-2, -0x1.ce2b31b31e8b0p-58},
    {0x1.7400000000000p-1, 0x1.4718dc271c41bp-2, 0x1.8fb4c14c56eefp-60},
    {0x1.7000000000000p-1, 0x1.522ae0738a3d8p-2, -0x1.8f7e9b38a6979p-57},
    {0x1.6c00000000000p-1, 0x1.5d5bddf595f30p-2, -0x1.6541148cbb8a2p-56},
    {0x1.6800000000000p-1, 0x1.68ac83e9c6a14p-2, 0x1.a64eadd740178p-58},
    {0x1.6400000000000p-1, 0x1.741d876c67bb1p-2, 0x1.84a4ee3059583p-56},
    {0x1.6000000000000p-1, 0x1.7fafa3bd8151cp-2, -0x1.219024acd3b77p-58},
    {0x1.5d00000000000p-1, 0x1.8873658327ccfp-2, -0x1.c43eff892d8d0p-58},
    {0x1.5900000000000p-1, 0x1.9441434a03259p-2, 0x1.c0e4afffa1b77p-56},
    {0x1.5500000000000p-1, 0x1.a0325ed14fda4p-2, 0x1.efa7950fb57e7p-56},
    {0x1.5200000000000p-1, 0x1.a93ed3c8ad9e3p-2, 0x1.bcafa9de97203p-56},
    {0x1.4e00000000000p-1, 0x1.b56fa04462909p-2, 0x1.494b610665378p-56},
    {0x1.4b00000000000p-1, 0x1.beacd9e271ad1p-2, 0x1.376dc3cda889fp-56},
    {0x1.4800000000000p-1, 0x1.c7ff9c74554c9p-2, 0x1.223eadb651b4ap-57},
    {0x1.4400000000000p-1, 0x1.d490246defa6bp-2, 0x1.d7f4d3b3d406bp-56},
    {0x1.4100000000000p-1, 0x1.de16b56ef90f0p-2, 0x1.19fcdfc8ea4f4p-56},
    {0x1.3e00000000000p-1, 0x1.e7b42c3ddad73p-2, 0x1.57d646a17bc6ap-56},
    {0x1.3b00000000000p-1, 0x1.f168f7fb05c52p-2, 0x1.2fd60fce475cfp-59},
    {0x1.3800000000000p-1, 0x1.fb358af7a4884p-2, 0x1.7e8f05924d259p-57},
    {0x1.3500000000000p-1, 0x1.028d2d6a963f4p-1, 0x1.ff6181e8400ccp-55},
    {0x1.3200000000000p-1, 0x1.078bf0533c568p-1, 0x1.2241edf5fd1f7p-57},
    {0x1.2f00000000000p-1, 0x1.0c974c89431cep-1, -0x1.fac191a23c9cdp-56},
    {0x1.2d00000000000p-1, 0x1.0ffb54213a476p-1, -0x1.08822a328336cp-56},
    {0x1.2a00000000000p-1, 0x1.151c3f6f29612p-1, 0x1.342eb628dba17p-56},
    {0x1.2700000000000p-1, 0x1.1a4a738b7a33cp-1, 0x1.58930213c987dp-55},
    {0x1.2500000000000p-1, 0x1.1dc619de06944p-1, 0x1.b50bb38388177p-57},
    {0x1.2200000000000p-1, 0x1.230b0d8bebc98p-1, -0x1.fcc8dbccc25cbp-57},
    {0x1.1f00000000000p-1, 0x1.285e0842ca384p-1, -0x1.d93cc9506f200p-55},
    {0x1.1d00000000000p-1, 0x1.2bf29f9841c3bp-1, 0x1.470c3a76fd89cp-57},
    {0x1.1a00000000000p-1, 0x1.315da4434068bp-1, 0x1.6c3a5f12642c9p-57},
    {0x1.1800000000000p-1, 0x1.35028ad9d8c86p-1, -0x1.f01ab6065515cp-56},
    {0x1.1600000000000p-1, 0x1.38ae2171976e7p-1, 0x1.21512aa596ea3p-55},
    {0x1.1300000000000p-1, 0x1.3e3c43918f76cp-1, 0x1.59673d064b8bap-55},
    {0x1.1100000000000p-1, 0x1.41f8ff8471d61p-1, 0x1.eeba65347de21p-58},
    {0x1.0f00000000000p-1, 0x1.45bcc464c893ap-1, 0x1.45b00234d80aap-57},
    {0x1.0d00000000000p-1, 0x1.4987ace0dabb0p-1, 0x1.f68ae35979f60p-55},
    {0x1.0a00000000000p-1, 0x1.4f45a835a4e19p-1, 0x1.d749362382a77p-56},
    {0x1.0800000000000p-1, 0x1.5322e26867857p-1, 0x1.988ba4aea614dp-56},
    {0x1.0600000000000p-1, 0x1.5707a26bb8c66p-1, 0x1.80bff3303dd48p-55},
    {0x1.0400000000000p-1, 0x1.5af405c3649e0p-1, -0x1.6714fbcd8135bp-55},
    {0x1.0200000000000p-1, 0x1.5ee82aa241920p-1, 0x1.1c066d235ee63p-56},
    {0x1.0000000000000p-1, 0x1.62e42fefa3800p-1, 0x1.ef35793c76730p-45},
};

/* log(x) for finite x > 0 as hi + *lo. The error is below 2^-68 relative,
   and below 2^-67 absolute when precise is set (as pow needs for large
   exponents); without it the r^2/2 term goes to the low part rounded, which
   costs at most 2^-60 relative and saves an exact product. */
static double log_dd(double x, double *lo, int precise) {
    unsigned long u = bits_of(x);
    long k = -1023, j;
    double m, mh, c, a, b, rh, rl, p, pe, poly, s, e1, e2, e3, l;
    if (u < MIN_NORMAL) {
        u = bits_of(x * 0x1p64);
        k -= 64;
    }
    k += exp_field(u);
    u -= (unsigned long)(exp_field(u) - 1023) << 52; /* m = u in [1, 2) */
    j = (long)(((u - 0x3ff0000000000000UL) >> 45) + 1) >> 1;
    m = from_bits(u);
    /* r = m * c - 1 exactly: c has 9 bits, m is split in 27 + 26 bits. */
    c = LOG_TAB[j][0];
    mh = from_bits((u >> 26) << 26);
    a = mh * c - 1.0;
    b = (m - mh) * c;
    rh = two_sum(a, b, &rl);
    s = fast_two_sum((double)k * LN2_HI, LOG_TAB[j][1], &e1);
    s = two_sum(s, rh, &e2);
    if (precise) {
        p = two_prod(rh, rh, &pe);
        s = two_sum(s, -0.5 * p, &e3);
        e2 += e3 - 0.5 * pe;
    } else {
        p = rh * rh;
        e2 -= 0.5 * p;
    }
    poly = rh * p * (LOG_P[0] + rh * (LOG_P[1] + rh * (LOG_P[2] + rh * (LOG_P[3] + rh * (LOG_P[4] + rh * (LOG_P[5] + rh * LOG_P[6]))))));
    l = ((double)k * LN2_LO + LOG_TAB[j][2]) + ((e1 + e2) + ((rl - rl * rh) + poly));
    m = s + l;
    *lo = (s - m) + l;
    return m;
}

/* Shared special cases of the logarithms; returns 1 when *r is the answer. */
static int log_special(double x, double *r) {
    if (is_nan(x)) {
        *r = x + x;
        return 1;
    }
    if (x == 0.0) {
        *r = range_error(-from_bits(INF_BITS));
        return 1;
    }
    if (x < 0.0) {
        *r = domain_error();
        return 1;
    }
    if (is_inf(x)) {
        *r = x;
        return 1;
    }
    return 0;
}

double log(double x) {
    double r, lo;
    if (log_special(x, &r))
        return r;
    return log_dd(x, &lo, 0);
}

#define LOG2E_HI 0x1.71547652b82fep+0
#define LOG2E_LO 0x1.777d0ffda0d24p-56
#define LOG10E_HI 0x1.bcb7b1526e50ep-2
#define LOG10E_LO 0x1.95355baaafad3p-57

/* log(x) * (ch + cl) */
static double log_times(double x, double ch, double cl) {
    double r, lo, h, pe, p;
    if (log_special(x, &r))
        return r;
    h = log_dd(x, &lo, 0);
    p = two_prod(h, ch, &pe);
    return p + (pe + (h * cl + lo * ch));
}

double log2(double x) {
    return log_times(x, LOG2E_HI, LOG2E_LO);
}

double log10(double x) {
    if (x < 0.0)
        return domain_error_pos();
    return log_times(x, LOG10E_HI, LOG10E_LO);
}

/* log(1 + xh + xl) as hi + *lo, for 1 + xh + xl > 0 finite */
static double log1p_dd(double xh, double xl, double *lo) {
    double c, u = two_sum(1.0, xh, &c), h, l;
    c += xl;
    h = log_dd(u, &l, 0);
    l += c / u;
    u = h + l;
    *lo = (h - u) + l;
    return u;
}

double log1p(double x) {
    double lo;
    if (is_nan(x))
        return x + x;
    if (x <= -1.0)
        return x == -1.0 ? range_error(-from_bits(INF_BITS)) : domain_error();
    if (is_inf(x))
        return x;
    if (fabs(x) < 0x1p-54)
        return x;
    return log1p_dd(x, 0.0, &lo);
}

/* ---- power ---- */

/* 0: y not an integer, 1: odd integer, 2: even integer */
static int int_kind(double y) {
    double t;
    if (fabs(y) >= 0x1p53)
        return 2;
    t = trunc(y);
    if (t != y)
        return 0;
    {
        unsigned long n = (unsigned long)fabs(t);
        return n != (n >> 1) << 1 ? 1 : 2;
    }
}

double pow(double x, double y) {
    int kind, neg = 0;
    double lh, ll, v, ph, pe, r;
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (is_nan(x) || is_nan(y))
        return (is_nan(x) && int_kind(y) == 1) ? fabs(x + x) : nan_of(x, y);
    kind = int_kind(y);
    if (is_inf(y)) {
        double ax = fabs(x);
        if (ax == 1.0)
            return 1.0;
        return (ax < 1.0) == (y < 0.0) ? from_bits(INF_BITS) : 0.0;
    }
    if (x == 0.0) {
        if (y < 0.0)
            return range_error(kind == 1 ? copysign(from_bits(INF_BITS), x) : from_bits(INF_BITS));
        return kind == 1 ? x : 0.0;
    }
    if (is_inf(x)) {
        r = y < 0.0 ? 0.0 : from_bits(INF_BITS);
        return (x < 0.0 && kind == 1) ? -r : r;
    }
    if (x < 0.0) {
        if (kind == 0)
            return domain_error();
        neg = kind == 1;
        x = -x;
    }
    lh = log_dd(x, &ll, 1);
    v = y * lh;
    if (v > 710.0)
        r = range_error(from_bits(INF_BITS));
    else if (v < -746.0)
        r = range_error(0.0);
    else {
        ph = two_prod(y, lh, &pe);
        pe += y * ll;
        ph = fast_two_sum(ph, pe, &pe);
        r = exp_dd(ph, pe);
    }
    return neg ? -r : r;
}

/* ---- trigonometric functions ---- */

#define PIO2_HI 0x1.921fb54442d18p+0
#define PIO2_LO 0x1.1a62633145c07p-54
#define PI_HI 0x1.921fb54442d18p+1
#define PI_LO 0x1.1a62633145c07p-53
#define PIO4_HI 0x1.921fb54442d18p-1
#define INV_PIO2 0x1.45f306dc9c883p-1
/* pi/2 in pieces of 33, 33, 33 and 53 bits: k * piece is exact for k < 2^20 */
#define PIO2_1 0x1.921fb54400000p+0
#define PIO2_2 0x1.0b4611a600000p-34
#define PIO2_3 0x1.3198a2e000000p-69
#define PIO2_4 0x1.b839a252049c1p-104

/* The bits of 2/pi after the binary point. */
static const unsigned long TWO_OVER_PI[20] = {
    0xa2f9836e4e441529UL, 0xfc2757d1f534ddc0UL, 0xdb6295993c439041UL,
    0xfe5163abdebbc561UL, 0xb7246e3a424dd2e0UL, 0x06492eea09d1921cUL,
    0xfe1deb1cb129a73eUL, 0xe88235f52ebb4484UL, 0xe99c7026b45f7e41UL,
    0x3991d639835339f4UL, 0x9c845f8bbdf9283bUL, 0x1ff897ffde05980fUL,
    0xef2f118b5a0a6d1fUL, 0x6d367ecf27cb09b7UL, 0x4f463f669e5fea2dUL,
    0x7527bac7ebe5f17bUL, 0x3d0739f78a5292eaUL, 0x6bfb5fb11f8d5d08UL,
    0x56033046fc7b6babUL, 0xf0cfbc209af4361dUL,
};

/* 64 bits of 2/pi starting with bit number s (bit 1 weighs 1/2);
   bits before the point are zero. */
static unsigned long two_over_pi_bits(long s) {
    long q, sh;
    s--;
    if (s <= -64)
        return 0;
    if (s < 0)
        return TWO_OVER_PI[0] >> -s;
    q = s >> 6;
    sh = s - (q << 6);
    if (sh == 0)
        return TWO_OVER_PI[q];
    return (TWO_OVER_PI[q] << sh) + (TWO_OVER_PI[q + 1] >> (64 - sh));
}

/* a * b as *hi * 2^64 + *lo */
static void mul64(unsigned long a, unsigned long b, unsigned long *hi, unsigned long *lo) {
    unsigned long a1 = a >> 32, b1 = b >> 32, a0 = a - (a1 << 32), b0 = b - (b1 << 32);
    unsigned long p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0;
    unsigned long h00 = p00 >> 32, h01 = p01 >> 32, h10 = p10 >> 32;
    unsigned long mid = h00 + (p01 - (h01 << 32)) + (p10 - (h10 << 32));
    *lo = (mid << 32) + (p00 - (h00 << 32));
    *hi = a1 * b1 + h01 + h10 + (mid >> 32);
}

/* Reduction of huge |x|: with x = m * 2^e, only 192 bits of 2/pi from bit
   e - 1 on matter for x * 2/pi modulo 4; the product's fraction keeps
   enough bits for the closest approach of a double to a multiple of pi/2. */
static long rem_pio2_large(double x, double *yh, double *yl) {
    unsigned long u = abs_bits(x), m = u - ((unsigned long)(exp_field(u) - 1) << 52);
    long e = exp_field(u) - 1075, n, s = 0;
    unsigned long w0 = two_over_pi_bits(e - 1), w1 = two_over_pi_bits(e + 63),
                  w2 = two_over_pi_bits(e + 127);
    unsigned long h2, l2, h1, l1, d0, p0, p1, p2, f1, f2;
    int negf = 0;
    double hi, lo, ph, pe;
    mul64(m, w2, &h2, &l2);
    mul64(m, w1, &h1, &l1);
    mul64(m, w0, &d0, &p2);
    p0 = l2;
    p1 = h2 + l1;
    p2 += h1 + (p1 < l1);
    /* product = p2:p1:p0 * 2^-190; integer part modulo 4 in the top 2 bits */
    n = (long)(p2 >> 62);
    f1 = (p2 << 2) + (p1 >> 62);
    f2 = (p1 << 2) + (p0 >> 62);
    if (f1 >= SIGN_MASK) {
        /* fraction >= 1/2: use fraction - 1 */
        n++;
        negf = 1;
        f1 = ~0UL - f1;
        f2 = 0UL - f2;
        if (f2 == 0)
            f1++;
    }
    while (f1 < 1UL << 56) {
        f1 = (f1 << 8) + (f2 >> 56);
        f2 <<= 8;
        s += 8;
    }
    while (f1 < SIGN_MASK) {
        f1 = (f1 << 1) + (f2 >> 63);
        f2 <<= 1;
        s++;
    }
    hi = (double)(f1 >> 11) * pow2(-53 - s);
    lo = (double)(((f1 - ((f1 >> 11) << 11)) << 21) + (f2 >> 43)) * pow2(-85 - s);
    ph = two_prod(hi, PIO2_HI, &pe);
    pe += hi * PIO2_LO + lo * PIO2_HI;
    hi = fast_two_sum(ph, pe, &lo);
    if (negf != (x < 0.0)) {
        hi = -hi;
        lo = -lo;
    }
    *yh = hi;
    *yl = lo;
    if (n == 4)
        n = 0;
    if (x < 0.0 && n != 0)
        n = 4 - n;
    return n;
}

/* x = y + n * pi/2 with |y| <= pi/4 (slightly more), y = *yh + *yl;
   returns n modulo 4. x is finite. */
static long rem_pio2(double x, double *yh, double *yl) {
    double kd, r, w, t, e1, e2;
    long k, n;
    if (fabs(x) <= PIO4_HI) {
        *yh = x;
        *yl = 0.0;
        return 0;
    }
    if (fabs(x) >= 0x1p20)
        return rem_pio2_large(x, yh, yl);
    kd = (x * INV_PIO2 + ROUND_C) - ROUND_C;
    r = x - kd * PIO2_1;
    t = two_sum(r, -kd * PIO2_2, &e1);
    t = two_sum(t, -kd * PIO2_3, &e2);
    w = (e1 + e2) - kd * PIO2_4;
    *yh = fast_two_sum(t, w, yl);
    k = (long)kd;
    n = k < 0 ? -k : k;
    n -= (n >> 2) << 2;
    return (k < 0 && n != 0) ? 4 - n : n;
}

/* sin x = x + x^3 S(x^2) and cos x = 1 - x^2/2 + x^4 C(x^2) on |x| <= pi/4 */
static const double SIN_S[] = {-0x1.5555555555555p-3, 0x1.1111111111110p-7,
                               -0x1.a01a01a019938p-13, 0x1.71de3a546095bp-19,
                               -0x1.ae645412c560cp-26, 0x1.61217f0b800d5p-33,
                               -0x1.ab17d404de5b3p-41};
static const double COS_C[] = {0x1.5555555555555p-5, -0x1.6c16c16c16967p-10,
                               0x1.a01a019f4eb01p-16, -0x1.27e4fa17da09ep-22,
                               0x1.1eeb68e93b64cp-29, -0x1.907da367a37cbp-37};

/* sin(x + y) as hi + *lo */
static double sin_k(double x, double y, double *lo) {
    double z = x * x, v = z * x, t, h;
    t = v * (SIN_S[0] + z * (SIN_S[1] + z * (SIN_S[2] + z * (SIN_S[3] + z * (SIN_S[4] + z * (SIN_S[5] + z * SIN_S[6])))))) + y * (1.0 - 0.5 * z);
    h = x + t;
    *lo = (x - h) + t;
    return h;
}

/* cos(x + y) as hi + *lo */
static double cos_k(double x, double y, double *lo) {
    double ze, z = two_prod(x, x, &ze), hz = 0.5 * z, w = 1.0 - hz, t, h;
    t = (((1.0 - w) - hz) - 0.5 * ze) + (z * z * (COS_C[0] + z * (COS_C[1] + z * (COS_C[2] + z * (COS_C[3] + z * (COS_C[4] + z * COS_C[5]))))) - x * y);
    h = w + t;
    *lo = (w - h) + t;
    return h;
}

double sin(double x) {
    double yh, yl, lo, r;
    long n;
    if (non_finite(x))
        return is_nan(x) ? x + x : domain_error();
    if (fabs(x) < 0x1p-26)
        return x;
    n = rem_pio2(x, &yh, &yl);
    r = (n == 1 || n == 3) ? cos_k(yh, yl, &lo) : sin_k(yh, yl, &lo);
    return n >= 2 ? -r : r;
}

double cos(double x) {
    double yh, yl, lo, r;
    long n;
    if (non_finite(x))
        return is_nan(x) ? x + x : domain_error();
    if (fabs(x) < 0x1p-27)
        return 1.0;
    n = rem_pio2(x, &yh, &yl);
    r = (n == 1 || n == 3) ? sin_k(yh, yl, &lo) : cos_k(yh, yl, &lo);
    return (n == 1 || n == 2) ? -r : r;
}

double tan(double x) {
    double yh, yl, s, sl, c, cl, lo;
    long n;
    if (non_finite(x))
        return is_nan(x) ? x + x : domain_error();
    if (fabs(x) < 0x1p-27)
        return x;
    n = rem_pio2(x, &yh, &yl);
    s = sin_k(yh, yl, &sl);
    c = cos_k(yh, yl, &cl);
    if (n == 1 || n == 3)
        return -dd_div(c, cl, s, sl, &lo);
    return dd_div(s, sl, c, cl, &lo);
}

/* ---- inverse trigonometric functions ---- */

/* atan t = t + t^3 A(t^2) on |t| <= 1/16 */
static const double ATAN_A[] = {-0x1.5555555555555p-2, 0x1.999999999994ep-3,
                                -0x1.249249245ad84p-3, 0x1.c71c6fedc5733p-4,
                                -0x1.745985823fac1p-4, 0x1.37e5c2335d231p-4};

/* atan(j/8) as hi, lo */
static const double ATAN_TAB[9][2] = {
    {0.0, 0.0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

/* atan(u + ul) for 0 <= u <= 1, or pi/2 minus it when inv is set, as
   hi + *lo. */
static double atan_red(double u, double ul, int inv, double *lo) {
    long j;
    double c, dh, dl, th, tl, z, h, e, l;
    /* atan u = atan c + atan((u - c) / (1 + u c)), c = j/8 nearest u */
    j = (long)(u * 8.0 + 0.5);
    c = (double)j * 0.125;
    dh = two_prod(u, c, &dl);
    dh = fast_two_sum(1.0, dh, &e);
    th = dd_div(u - c, ul, dh, e + (dl + ul * c), &tl);
    z = th * th;
    l = tl + th * z * (ATAN_A[0] + z * (ATAN_A[1] + z * (ATAN_A[2] + z * (ATAN_A[3] + z * (ATAN_A[4] + z * ATAN_A[5])))));
    h = fast_two_sum(ATAN_TAB[j][0], th, &e);
    l += e + ATAN_TAB[j][1];
    if (inv) {
        double h2 = fast_two_sum(PIO2_HI, -h, &e);
        l = (e + PIO2_LO) - l;
        h = h2;
    }
    u = h + l;
    *lo = (h - u) + l;
    return u;
}

/* atan((yh + yl) / (xh + xl)) for y, x > 0, as hi + *lo. */
static double atan_dd(double yh, double yl, double xh, double xl, double *lo) {
    double u, ul;
    if (yh > xh) {
        u = dd_div(xh, xl, yh, yl, &ul);
        return atan_red(u, ul, 1, lo);
    }
    u = dd_div(yh, yl, xh, xl, &ul);
    return atan_red(u, ul, 0, lo);
}

double atan(double x) {
    double a = fabs(x), lo, r;
    if (is_nan(x))
        return x + x;
    if (a >= 0x1p60)
        return copysign(PIO2_HI, x);
    if (a < 0x1p-27)
        return x;
    r = a <= 1.0 ? atan_red(a, 0.0, 0, &lo) : atan_dd(a, 0.0, 1.0, 0.0, &lo);
    return x < 0.0 ? -r : r;
}

double atan2(double y, double x) {
    double ax = fabs(x), ay = fabs(y), h, l, e, r;
    long d;
    if (is_nan(x) || is_nan(y))
        return nan_of(x, y);
    if (ay == 0.0)
        return __signbit(x) ? copysign(PI_HI, y) : y;
    if (ax == 0.0)
        return copysign(PIO2_HI, y);
    if (is_inf(ax)) {
        if (is_inf(ay))
            r = __signbit(x) ? 3.0 * PIO4_HI : PIO4_HI;
        else
            r = __signbit(x) ? PI_HI : 0.0;
        return copysign(r, y);
    }
    if (is_inf(ay))
        return copysign(PIO2_HI, y);
    d = exp_field(bits_of(ay)) - exp_field(bits_of(ax));
    if (d > 60)
        return copysign(PIO2_HI, y);
    if (d < -60) {
        if (x < 0.0)
            return copysign(PI_HI, y);
        r = ay / ax;
        if (r == 0.0)
            errno = ERANGE;
        return copysign(r, y);
    }
    if (ax > 0x1p500 || ay > 0x1p500) {
        ax *= 0x1p-600;
        ay *= 0x1p-600;
    } else if (ax < 0x1p-500 || ay < 0x1p-500) {
        ax *= 0x1p600;
        ay *= 0x1p600;
    }
    h = atan_dd(ay, 0.0, ax, 0.0, &l);
    if (x < 0.0) {
        double h2 = fast_two_sum(PI_HI, -h, &e);
        h = h2 + ((e + PI_LO) - l);
    }
    return copysign(h, y);
}

/* asin x = x + x^3 P(x^2) on |x| <= 1/2 */
static const double ASIN_P[] = {0x1.5555555555556p-3, 0x1.3333333332ecap-4, 0x1.6db6db6e31f13p-5,
                                0x1.f1c71c1db0623p-6, 0x1.6e8bb1c8209a2p-6, 0x1.1c4d35cf95421p-6,
                                0x1.c9cf07674736ap-7, 0x1.782651caa6547p-7, 0x1.52420b04b37bep-7,
                                0x1.65a9c4dfcf8b2p-8, 0x1.1d189408314eep-6, -0x1.e6aaa8a0a04ccp-7,
                                0x1.d72b2bc8155f8p-6};

static double asin_p(double z) {
    return ASIN_P[0] + z * (ASIN_P[1] + z * (ASIN_P[2] + z * (ASIN_P[3] + z * (ASIN_P[4] + z * (ASIN_P[5] + z * (ASIN_P[6] + z * (ASIN_P[7] + z * (ASIN_P[8] + z * (ASIN_P[9] + z * (ASIN_P[10] + z * (ASIN_P[11] + z * ASIN_P[12])))))))))));
}

/* For 1/2 < a <= 1: 2 asin(s) = 2 * *sh + result, s = sqrt((1 - a)/2), so
   that asin a = pi/2 - 2 asin(s) and acos a = 2 asin(s). */
static double asin_half(double a, double *sh) {
    double z = 0.5 * (1.0 - a), sl, h = dd_sqrt(z, 0.0, &sl);
    *sh = h;
    return 2.0 * sl + 2.0 * h * z * asin_p(z);
}

double asin(double x) {
    double a = fabs(x), z, sh, t, h, e, r;
    if (is_nan(x))
        return x + x;
    if (a >= 1.0)
        return a == 1.0 ? copysign(PIO2_HI, x) : domain_error_pos();
    if (a < 0x1p-26)
        return x;
    if (a <= 0.5) {
        z = x * x;
        return x + x * z * asin_p(z);
    }
    t = asin_half(a, &sh);
    h = two_sum(PIO2_HI, -2.0 * sh, &e);
    r = h + ((e + PIO2_LO) - t);
    return x < 0.0 ? -r : r;
}

double acos(double x) {
    double a = fabs(x), z, sh, t, h, e;
    if (is_nan(x))
        return x + x;
    if (a >= 1.0) {
        if (a != 1.0)
            return domain_error_pos();
        return x > 0.0 ? 0.0 : PI_HI;
    }
    if (a <= 0.5) {
        /* pi/2 - asin x */
        z = x * x;
        t = x * z * asin_p(z);
        h = fast_two_sum(PIO2_HI, -x, &e);
        return h + ((e + PIO2_LO) - t);
    }
    t = asin_half(a, &sh);
    if (x > 0.0)
        return 2.0 * sh + t;
    h = fast_two_sum(PI_HI, -2.0 * sh, &e);
    return h + ((e + PI_LO) - t);
}

/* ---- hyperbolic functions ---- */

/* sinh x = x + x^3 H(x^2) and cosh x = 1 + x^2/2 + x^4 K(x^2) on |x| <= 1/2 */
static const double SINH_H[] = {0x1.5555555555555p-3, 0x1.1111111111120p-7,
                                0x1.a01a01a00ef0fp-13, 0x1.71de3a84a10c3p-19,
                                0x1.ae63a07779c78p-26, 0x1.6267cf434f12cp-33};
static const double COSH_K[] = {0x1.5555555555558p-5, 0x1.6c16c16c11d0fp-10,
                                0x1.a01a01c79cc66p-16, 0x1.27e48cdd0822ep-22,
                                0x1.1fea3afb40967p-29};

#define SINH_MAX 0x1.633ce8fb9f87dp+9 /* beyond it sinh and cosh overflow */

/* e^a / 2 as hi + *lo for 0 <= a <= SINH_MAX; hi may be infinite */
static double half_exp(double a, double *lo) {
    long k;
    double t, s = exp_core(a, 0.0, &k, &t), p;
    if (k > 1024) {
        *lo = 0.0;
        return scale2(s, t, k - 1);
    }
    s = fast_two_sum(s, t, &t);
    p = pow2(k - 1);
    *lo = t * p;
    return s * p;
}

/* e^a / 2 + sign * e^-a / 2 for 0 <= a */
static double exp_pair(double a, double sign) {
    double l, h, e, inv, il, p, pe;
    if (a > SINH_MAX)
        return range_error(from_bits(INF_BITS));
    h = half_exp(a, &l);
    if (a >= 22.0)
        return h + l;
    /* e^-a / 2 = 1 / (4 (h + l)) as inv + il */
    inv = 0.25 / h;
    p = two_prod(inv, h, &pe);
    il = (((0.25 - p) - pe) - inv * l) * (4.0 * inv);
    h = two_sum(h, sign * inv, &e);
    return h + (e + (l + sign * il));
}

double sinh(double x) {
    double a = fabs(x), z, r;
    if (non_finite(x))
        return x + x;
    if (a < 0x1p-28)
        return x;
    if (a < 0.5) {
        z = x * x;
        return x + x * z * (SINH_H[0] + z * (SINH_H[1] + z * (SINH_H[2] + z * (SINH_H[3] + z * (SINH_H[4] + z * SINH_H[5])))));
    }
    r = exp_pair(a, -1.0);
    return x < 0.0 ? -r : r;
}

double cosh(double x) {
    double a = fabs(x), z;
    if (non_finite(x))
        return x * x;
    if (a < 0x1p-27)
        return 1.0;
    if (a < 0.5) {
        z = x * x;
        return 1.0 + z * (0.5 + z * (COSH_K[0] + z * (COSH_K[1] + z * (COSH_K[2] + z * (COSH_K[3] + z * COSH_K[4])))));
    }
    return exp_pair(a, 1.0);
}

/* tanh x = (e^2x - 1) / (e^2x + 1), both formed as hi + lo */
double tanh(double x) {
    double a = fabs(x), nh, nl, dh, dl, lo, r;
    if (is_nan(x))
        return x + x;
    if (a < 0x1p-28)
        return x;
    if (a >= 22.0)
        return copysign(1.0, x);
    nh = expm1_dd(a + a, &nl);
    dh = two_sum(nh, 2.0, &dl);
    r = dd_div(nh, nl, dh, dl + nl, &lo);
    return x < 0.0 ? -r : r;
}

/* log(x + sqrt(x^2 + 1)) = log1p(x + (sqrt(1 + x^2) - 1)) */
double asinh(double x) {
    double a = fabs(x), h, l, p, pe, qh, ql, sh, sl, d, de, vh, ve, r;
    if (non_finite(x))
        return x + x;
    if (a < 0x1p-28)
        return x;
    if (a > 0x1p28) {
        h = log_dd(a, &l, 0);
        h = two_sum(h, LN2_D, &p);
        r = h + (p + (l + LN2_DL));
    } else {
        p = two_prod(a, a, &pe);
        qh = two_sum(1.0, p, &ql);
        ql += pe;
        sh = dd_sqrt(qh, ql, &sl);
        d = fast_two_sum(sh, -1.0, &de);
        vh = two_sum(a, d, &ve);
        r = log1p_dd(vh, ve + de + sl, &l);
    }
    return x < 0.0 ? -r : r;
}

/* log(x + sqrt(x^2 - 1)) = log1p(t + sqrt(t^2 + 2t)), t = x - 1 */
double acosh(double x) {
    double th, tl, p, pe, qh, ql, sh, sl, vh, ve, h, l;
    if (is_nan(x))
        return x + x;
    if (x < 1.0)
        return domain_error();
    if (is_inf(x))
        return x;
    if (x > 0x1p28) {
        h = log_dd(x, &l, 0);
        h = two_sum(h, LN2_D, &p);
        return h + (p + (l + LN2_DL));
    }
    th = fast_two_sum(x, -1.0, &tl);
    if (th == 0.0)
        return 0.0;
    p = two_prod(th, th, &pe);
    qh = two_sum(th + th, p, &ql);
    ql += pe + 2.0 * tl * (1.0 + th);
    sh = dd_sqrt(qh, ql, &sl);
    vh = two_sum(th, sh, &ve);
    return log1p_dd(vh, ve + tl + sl, &l);
}

/* log1p(2a / (1 - a)) / 2 */
double atanh(double x) {
    double a = fabs(x), dh, dl, wh, wl, l, r;
    if (is_nan(x))
        return x + x;
    if (a >= 1.0)
        return a == 1.0 ? range_error(copysign(from_bits(INF_BITS), x)) : domain_error();
    if (a < 0x1p-28)
        return x;
    dh = two_sum(1.0, -a, &dl);
    wh = dd_div(a + a, 0.0, dh, dl, &wl);
    r = 0.5 * log1p_dd(wh, wl, &l);
    return x < 0.0 ? -r : r;
}

/* ---- float versions: computed in double, rounded once ---- */

static float to_float(double r) {
    float f = (float)r;
    if ((is_inf((double)f) && !is_inf(r)) || (fabs(r) < 0x1p-149 && r != 0.0))
        errno = ERANGE;
    return f;
}

float fabsf(float x) { return (float)fabs(x); }
float copysignf(float x, float y) { return (float)copysign(x, y); }
float floorf(float x) { return (float)floor(x); }
float ceilf(float x) { return (float)ceil(x); }
float truncf(float x) { return (float)trunc(x); }
float roundf(float x) { return (float)round(x); }
float rintf(float x) { return (float)rint(x); }
unsigned long __sq_fsqrt(unsigned long a);

float sqrtf(float x) {
    fbits b;
    if (x < 0.0f)
        return (float)domain_error();
    b.f = x;
    b.u = (uint32_t)__sq_fsqrt(b.u);
    return b.f;
}
float fmodf(float x, float y) { return (float)fmod(x, y); }
float fminf(float x, float y) { return (float)fmin(x, y); }
float fmaxf(float x, float y) { return (float)fmax(x, y); }
float ldexpf(float x, int n) {
    float f = (float)scale_exact(x, n);
    if (!non_finite(x) && x != 0.0f && (f == 0.0f || is_inf(f)))
        errno = ERANGE;
    return f;
}

float cbrtf(float x) { return (float)cbrt(x); }
float hypotf(float x, float y) { return to_float(hypot(x, y)); }
float sinf(float x) { return (float)sin(x); }
float cosf(float x) { return (float)cos(x); }
float tanf(float x) { return (float)tan(x); }
float asinf(float x) { return (float)asin(x); }
float acosf(float x) { return (float)acos(x); }
float atanf(float x) { return (float)atan(x); }
float atan2f(float y, float x) { return (float)atan2(y, x); }
float sinhf(float x) { return to_float(sinh(x)); }
float coshf(float x) { return to_float(cosh(x)); }
float tanhf(float x) { return (float)tanh(x); }
float expf(float x) { return to_float(exp(x)); }
float exp2f(float x) { return to_float(exp2(x)); }
float expm1f(float x) { return to_float(expm1(x)); }
float logf(float x) { return (float)log(x); }
float log2f(float x) { return (float)log2(x); }
float log10f(float x) { return (float)log10(x); }
float log1pf(float x) { return (float)log1p(x); }
float powf(float x, float y) { return to_float(pow(x, y)); }
