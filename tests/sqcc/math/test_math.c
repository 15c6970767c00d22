/* Compares the guest <math.h> (built with every name prefixed sq_) against
   the host library: special values bit for bit including the sign of NaN and
   errno, random arguments within one unit in the last place. Also measures
   the error against the host's long double functions. */
#define _DEFAULT_SOURCE /* for the M_ constants */
#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Each X-macro list names a function once so that the declarations and the calls in main are
   generated from one place. An entry in FUNCS1 takes one double, and an entry in FUNCS2 takes two. */
#define FUNCS1(X) X(fabs) X(floor) X(ceil) X(trunc) X(round) X(rint) X(nearbyint) \
    X(sqrt) X(cbrt) X(exp) X(exp2) X(expm1) X(log) X(log2) X(log10) X(log1p) \
    X(sin) X(cos) X(tan) X(asin) X(acos) X(atan) X(sinh) X(cosh) X(tanh) \
    X(asinh) X(acosh) X(atanh)
#define FUNCS2(X) X(fmod) X(remainder) X(hypot) X(pow) X(atan2) X(fmin) X(fmax) \
    X(fdim) X(copysign) X(nextafter)
/* Each entry pairs a float function with its double counterpart. The host's double function serves
   as the precise reference for the float result. */
#define FLOATS1(X) X(fabsf, fabs) X(floorf, floor) X(ceilf, ceil) X(truncf, trunc) \
    X(roundf, round) X(rintf, rint) X(sqrtf, sqrt) X(cbrtf, cbrt) X(sinf, sin) X(cosf, cos) \
    X(tanf, tan) X(asinf, asin) X(acosf, acos) X(atanf, atan) X(sinhf, sinh) X(coshf, cosh) \
    X(tanhf, tanh) X(expf, exp) X(exp2f, exp2) X(expm1f, expm1) X(logf, log) X(log2f, log2) \
    X(log10f, log10) X(log1pf, log1p)
#define FLOATS2(X) X(fmodf, fmod) X(fminf, fmin) X(fmaxf, fmax) X(copysignf, copysign) \
    X(hypotf, hypot) X(atan2f, atan2) X(powf, pow)

/* Expands every listed name into a prototype with the sq_ prefix, so the guest and host versions
   can be linked into one program. */
#define DECL1(f) double sq_##f(double);
#define DECL2(f) double sq_##f(double, double);
#define DECLF1(f, d) float sq_##f(float);
#define DECLF2(f, d) float sq_##f(float, float);
FUNCS1(DECL1)
FUNCS2(DECL2)
FLOATS1(DECLF1)
FLOATS2(DECLF2)
double sq_frexp(double, int *);
double sq_ldexp(double, int);
double sq_scalbn(double, int);
double sq_modf(double, double *);
long sq_lround(double);
float sq_ldexpf(float, int);
int sq___fpclassify(double);
int sq___signbit(double);
/* Filled in by test_math_h.c in the same order as the host arrays in check_headers. The two are
   compared index by index, so both lists must stay in step. */
extern const double sq_header_values[];
extern const long sq_header_ints[];
long sq_classify(double);

/* Set by report on any failure and returned from main as the exit status. */
static int failed;

/* The state must never be zero: the xorshift steps below would keep it at zero and every draw
   would be 0. A fixed seed makes every run draw the same arguments. */
static uint64_t rng_state = 0x9e3779b97f4a7c15u;
static uint64_t rnd(void) {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

/* Uses memcpy to read the raw bits without aliasing the double through an integer pointer. */
static uint64_t bits(double x) {
    uint64_t u;
    memcpy(&u, &x, 8);
    return u;
}

static double from_bits(uint64_t u) {
    double x;
    memcpy(&x, &u, 8);
    return x;
}

/* A line through the doubles in order, so that ulp distance is a difference. */
static int64_t ordered(double x) {
    uint64_t u = bits(x);
    /* Negative doubles become the negated magnitude of their bits. Adjacent doubles then differ by
       exactly 1 across the whole line. For example, -0x1p-1074 maps to -1 and 0x1p-1074 maps to 1,
       which puts them two ulps apart. */
    return (u >> 63) ? -(int64_t)(u & 0x7fffffffffffffffu) : (int64_t)u;
}

/* Distance in ulps between two results; NaNs must agree in sign. */
static int64_t distance(double a, double b) {
    int64_t d;
    /* A NaN on one side only, or NaNs of opposite sign, gives INT64_MAX. That value counts as the
       worst possible distance and is excluded from the host excuse in judged. */
    if (isnan(a) || isnan(b))
        return (isnan(a) && isnan(b) && signbit(a) == signbit(b)) ? 0 : INT64_MAX;
    d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

static int64_t distancef(float a, float b) {
    uint32_t ua, ub;
    int64_t oa, ob, d;
    if (isnan(a) || isnan(b))
        return (isnan(a) && isnan(b) && signbit(a) == signbit(b)) ? 0 : INT64_MAX;
    memcpy(&ua, &a, 4);
    memcpy(&ub, &b, 4);
    /* Same ordering as ordered(), on the 32-bit float layout. */
    oa = (ua >> 31) ? -(int64_t)(ua & 0x7fffffffu) : (int64_t)ua;
    ob = (ub >> 31) ? -(int64_t)(ub & 0x7fffffffu) : (int64_t)ub;
    d = oa - ob;
    return d < 0 ? -d : d;
}

/* Error of a in ulps of the double nearest the precise value p. */
static double precise_error(double a, long double p) {
    long double ulp;
    int e;
    /* Non-finite or out-of-range values contribute no error, so max_err measures finite results
       only. */
    if (isnan(p) || isinf(p) || fabsl(p) > DBL_MAX || isnan(a) || isinf(a))
        return 0.0;
    /* frexpl writes p as f·2^e with f in [0.5, 1), so an ulp of a double in that binade is
       2^(e-53). For p = 1.0, e is 1 and the ulp is 2^-52. The clamp at -1074 keeps the ulp at the
       subnormal spacing for tiny p. */
    frexpl(p, &e);
    ulp = ldexpl(1.0L, (e - 53 < -1074) ? -1074 : e - 53);
    return (double)(fabsl((long double)a - p) / ulp);
}

/* Per-function tally */
struct tally {
    const char *name;
    /* When set, any difference from the host fails; otherwise up to one ulp is allowed. */
    int exact;
    /* INT64_MAX here records a NaN mismatch and is printed as -1. */
    int64_t max_ulp;
    double max_err;
    /* host_off counts arguments where a gap of more than one ulp was excused because the host was
       the one further off. */
    long errno_bad, count, host_off;
    /* Arguments of the first occurrence of the largest distance, printed on failure. */
    double worst[2];
};

static void report(struct tally *t) {
    /* errno mismatches fail both exact and inexact functions alike. */
    int bad = t->errno_bad || (t->exact ? t->max_ulp != 0 : t->max_ulp > 1);
    printf("%-10s %8ld args  max %lld ulp vs host%s", t->name, t->count,
           (long long)(t->max_ulp == INT64_MAX ? -1 : t->max_ulp), t->exact ? " (exact)" : "");
    if (t->max_err > 0)
        printf("  max error %.3f ulp", t->max_err);
    if (t->errno_bad)
        printf("  errno differs %ld times", t->errno_bad);
    if (t->host_off)
        printf("  (%ld args where the host is further from the precise value)", t->host_off);
    if (bad) {
        printf("  FAIL at %a, %a", t->worst[0], t->worst[1]);
        failed = 1;
    }
    printf("\n");
}

/* A difference beyond one ulp is the host's when our result is within one
   ulp of the precise value and closer to it than the host's. */
static int64_t judged(struct tally *t, int64_t d, double m, double h, long double p) {
    /* Both errors are computed on every call, so max_err tracks the guest's error even when no
       difference is excused. */
    double em = precise_error(m, p), eh = precise_error(h, p);
    if (em > t->max_err)
        t->max_err = em;
    /* An excused case returns 1, the largest distance an inexact function may have. An exact tally
       still fails on it in report. */
    if (d > 1 && d != INT64_MAX && em <= 1.0 && em < eh) {
        t->host_off++;
        return 1;
    }
    return d;
}

static void note(struct tally *t, int64_t d, int em, int er, double x, double y) {
    t->count++;
    /* Only the first errno mismatch is printed, so the output stays one line per function; later
       mismatches are only counted. */
    if (em != er) {
        if (!t->errno_bad)
            printf("  %s(%a, %a): errno %d, host %d\n", t->name, x, y, em, er);
        t->errno_bad++;
    }
    /* The strict comparison keeps the first arguments that reach the maximum. */
    if (d > t->max_ulp) {
        t->max_ulp = d;
        t->worst[0] = x;
        t->worst[1] = y;
    }
}

/* Arguments every function meets */
static const double specials[] = {
    0.0, -0.0, INFINITY, -INFINITY, NAN, -NAN, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0,
    1.5, 2.5, -2.5, 3.5, 0.1, -0.7, 10.0, 100.0, -100.0, 1e22, -1e22, 1e300,
    -1e300, 1e-300, 0x1p-1074, -0x1p-1074, 0x1p-1030, 0x1p-1022, -0x1p-1022,
    DBL_MAX, -DBL_MAX, 0x1.fffffffffffffp-1, 0x1.0000000000001p+0,
    0x1.fffffffffffffp-2, 0x1p52, 0x1p52 + 1.0, 0x1.fffffffffffffp51, -0x1p53,
    0x1p63, -0x1p63, 0x1p64, 0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1,
    0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1, 3.0, -3.0, 0x1.62e42fefa39efp+9,
    0x1.62e42fefa39f0p+9, -0x1.74910d52d3051p+9, -0x1.74910d52d3052p+9, -708.5,
    -744.0, 710.0, 710.5, -710.0, 22.0, 0x1p-28, 0x1p-27, 0x1p-54, -0x1p-60,
    1e15, 0x1.7c6b3c7b9d1d8p+28, 0x1.5b3a0d7b3f48ep+60, 0x1.6c6cbc45dc8dep+851,
    0x1.6ac5b262ca1ffp+849, 1024.0, -1074.0, -1075.0, -1076.0, 1023.5, 0.75, 0.25,
    0x1.633ce8fb9f87dp+9, 0x1.633ce8fb9f87ep+9, -0x1.633ce8fb9f87dp+9, 0.34, 0.35, -0.35,
};
#define NSPECIAL (sizeof specials / sizeof specials[0])

/* Where random arguments are drawn: uniformly in [lo, hi], and a quarter of
   them with random bits over the whole range. */
struct range {
    double lo, hi;
    int near_pio2; /* also draw the doubles nearest to multiples of pi/2 */
};

static double uniform(double lo, double hi) {
    /* The top 53 random bits scaled by 2^-53 give a fraction in [0, 1) with full double precision. */
    return lo + (hi - lo) * ((double)(rnd() >> 11) * 0x1p-53);
}

/* Rejecting NaN and infinity means NaN arguments reach the functions only through specials. */
static double any_double(void) {
    double x;
    do
        x = from_bits(rnd());
    while (isnan(x) || isinf(x));
    return x;
}

static double draw(const struct range *r, long i) {
    /* i % 4 picks the kind of argument. 0 gives random bits, 1 gives a uniform value scaled down
       by 2^0 to 2^-39, and 2 gives near multiples of pi/2 for ranges that ask for them. Any other
       case is plain uniform. */
    if (i % 4 == 0)
        return any_double();
    if (i % 4 == 2 && r->near_pio2) {
        /* Shifting by a random amount gives an integer of random bit length, from 0 up to 64 bits.
           The product is formed in long double so that rounding happens once, to the nearest
           double. */
        long double k = (long double)(rnd() >> (rnd() % 64));
        return (double)(k * 1.570796326794896619231321691639751442L);
    }
    if (i % 4 == 1) /* random magnitude within the range's scale */
        return uniform(r->lo, r->hi) * ldexp(1.0, -(int)(rnd() % 40));
    return uniform(r->lo, r->hi);
}

#define N_RANDOM 200000

typedef double (*fn1)(double);
typedef long double (*fn1l)(long double);
typedef double (*fn2)(double, double);
typedef long double (*fn2l)(long double, long double);

static void check1(const char *name, fn1 mine, fn1 ref, fn1l refl, int exact, struct range r) {
    /* Field order follows struct tally: name, exact, max_ulp, max_err, errno_bad, count, host_off,
       worst. */
    struct tally t = {name, exact, 0, 0.0, 0, 0, 0, {0, 0}};
    long i;
    /* The special arguments come first. Random draws are indexed from NSPECIAL on, which shifts
       the i % 4 pattern in draw. */
    for (i = 0; i < (long)(NSPECIAL + N_RANDOM); i++) {
        double x = i < (long)NSPECIAL ? specials[i] : draw(&r, i), m, h;
        int em, er;
        /* errno is cleared before each call and read right after it, so the guest's setting cannot
           be mistaken for the host's. */
        errno = 0;
        m = mine(x);
        em = errno;
        errno = 0;
        h = ref(x);
        er = errno;
        /* Without a long double reference, only the plain ulp distance to the host is recorded and
           nothing can be excused. */
        note(&t, refl ? judged(&t, distance(m, h), m, h, refl(x)) : distance(m, h), em, er, x, 0.0);
    }
    report(&t);
}

static void check2(const char *name, fn2 mine, fn2 ref, fn2l refl, int exact,
                   struct range rx, struct range ry) {
    struct tally t = {name, exact, 0, 0.0, 0, 0, 0, {0, 0}};
    long i;
    for (i = 0; i < (long)(NSPECIAL * NSPECIAL + N_RANDOM); i++) {
        double x, y, m, h;
        int em, er;
        /* The first NSPECIAL² iterations cover every ordered pair of special arguments: x walks
           specials slowly and y walks it fast. */
        if (i < (long)(NSPECIAL * NSPECIAL)) {
            x = specials[i / NSPECIAL];
            y = specials[i % NSPECIAL];
        } else {
            x = draw(&rx, i);
            /* Using i / 4 for y gives y a different draw kind from x for most i. For example, i =
               8 draws x as random bits and y from draw kind 2. */
            y = draw(&ry, i / 4);
        }
        errno = 0;
        m = mine(x, y);
        em = errno;
        errno = 0;
        h = ref(x, y);
        er = errno;
        note(&t, refl ? judged(&t, distance(m, h), m, h, refl(x, y)) : distance(m, h), em, er, x, y);
    }
    report(&t);
}

typedef float (*ffn1)(float);
typedef float (*ffn2)(float, float);

/* Error of a in ulps of the float nearest the precise value p. */
static double precise_errorf(float a, double p) {
    int e;
    if (isnan(p) || isinf(p) || fabs(p) > FLT_MAX || isnan(a) || isinf(a))
        return 0.0;
    frexp(p, &e);
    return fabs((double)a - p) / ldexp(1.0, (e - 24 < -149) ? -149 : e - 24);
}

/* The float functions, with the host's double function as the precise value */
static void checkf(const char *name, ffn1 mine1, ffn1 ref1, fn1 prec1, ffn2 mine2, ffn2 ref2, fn2 prec2) {
    char key[32];
    struct tally t = {name, 0, 0, 0.0, 0, 0, 0, {0, 0}};
    long i;
    /* Spaces around the name make strstr match whole names only. */
    snprintf(key, sizeof key, " %s ", name);
    t.exact = strstr(" fabsf floorf ceilf truncf roundf rintf sqrtf fmodf fminf fmaxf copysignf ", key) != NULL;
    for (i = 0; i < (long)(NSPECIAL * NSPECIAL + N_RANDOM); i++) {
        float x, y, m, h;
        int em, er;
        if (i < (long)(NSPECIAL * NSPECIAL)) {
            x = (float)specials[i / NSPECIAL];
            y = (float)specials[i % NSPECIAL];
        } else {
            /* Half the random x values are raw float bit patterns; odd i replaces them with a
               uniform value in [-10, 10]. */
            uint32_t u = (uint32_t)rnd();
            memcpy(&x, &u, 4);
            if (isnan(x)) /* signalling NaNs are out of scope */
                x = 0.0f;
            if (i % 2)
                x = (float)uniform(-10.0, 10.0);
            y = (float)uniform(-30.0, 30.0);
        }
        errno = 0;
        /* A null one-argument pointer selects the two-argument form; main passes exactly one form
           per call. */
        m = mine1 ? mine1(x) : mine2(x, y);
        em = errno;
        errno = 0;
        h = ref1 ? ref1(x) : ref2(x, y);
        er = errno;
        {
            int64_t d = distancef(m, h);
            /* The double result stands in for the precise value, and the excuse rule is the same
               as in judged. */
            double p = prec1 ? prec1(x) : prec2(x, y), e = precise_errorf(m, p);
            if (e > t.max_err)
                t.max_err = e;
            if (d > 1 && d != INT64_MAX && e <= 1.0 && e < precise_errorf(h, p)) {
                t.host_off++;
                d = 1;
            }
            note(&t, d, em, er, x, y);
        }
    }
    report(&t);
}

/* The functions with an int or pointer argument, and classification. */
static void check_misc(void) {
    /* Every tally here is exact, since these functions only manipulate exponents, split values or
       classify. */
    struct tally tf = {"frexp", 1, 0, 0.0, 0, 0, 0, {0, 0}}, tl = {"ldexp", 1, 0, 0.0, 0, 0, 0, {0, 0}},
                 ts = {"scalbn", 1, 0, 0.0, 0, 0, 0, {0, 0}}, tm = {"modf", 1, 0, 0.0, 0, 0, 0, {0, 0}},
                 tr = {"lround", 1, 0, 0.0, 0, 0, 0, {0, 0}}, tc = {"fpclassify", 1, 0, 0.0, 0, 0, 0, {0, 0}},
                 tlf = {"ldexpf", 1, 0, 0.0, 0, 0, 0, {0, 0}};
    /* Exponents at and past the double limits, including values far beyond any useful range, to
       exercise overflow, underflow and clamping. */
    static const int exps[] = {0, 1, -1, 52, -52, 1023, 1024, -1022, -1074, -1075, 2046, -2098, 3000, -3000, 100000, -100000};
    long i, j;
    for (i = 0; i < (long)NSPECIAL + N_RANDOM; i++) {
        double x = i < (long)NSPECIAL ? specials[i] : (i % 2 ? any_double() : uniform(-1e6, 1e6));
        double m, h, mi, hi;
        int me, he, em, er;
        long ml, hl;
        m = sq_frexp(x, &me);
        h = frexp(x, &he);
        /* The exponent from frexp is compared only for finite x, since it is unspecified for
           infinities and NaN. */
        note(&tf, distance(m, h) + (isfinite(x) && me != he), 0, 0, x, 0.0);
        m = sq_modf(x, &mi);
        h = modf(x, &hi);
        /* Both the fractional part and the stored integral part must match. */
        note(&tm, distance(m, h) + distance(mi, hi), 0, 0, x, 0.0);
        errno = 0;
        ml = sq_lround(x);
        em = errno;
        errno = 0;
        hl = lround(x);
        er = errno;
        note(&tr, ml != hl, em, er, x, 0.0);
        note(&tc, (sq___fpclassify(x) != fpclassify(x)) + (sq___signbit(x) != (signbit(x) != 0)), 0, 0, x, 0.0);
        for (j = 0; j < (long)(sizeof exps / sizeof exps[0]); j++) {
            /* Special arguments run through every exponent in exps. A random argument gets one
               exponent in [-1150, 1149] and then leaves the loop. */
            int n = i < (long)NSPECIAL ? exps[j] : (int)(rnd() % 2300) - 1150;
            errno = 0;
            m = sq_ldexp(x, n);
            em = errno;
            errno = 0;
            h = ldexp(x, n);
            er = errno;
            note(&tl, distance(m, h), em, er, x, n);
            errno = 0;
            m = sq_scalbn(x, n);
            em = errno;
            errno = 0;
            h = scalbn(x, n);
            er = errno;
            note(&ts, distance(m, h), em, er, x, n);
            errno = 0;
            /* n / 8 scales the exponents to float limits; for example, 1024 becomes 128, just past
               the float maximum. */
            m = sq_ldexpf((float)x, n / 8);
            em = errno;
            errno = 0;
            h = ldexpf((float)x, n / 8);
            er = errno;
            note(&tlf, distancef((float)m, (float)h), em, er, x, n / 8);
            if (i >= (long)NSPECIAL)
                break;
        }
    }
    report(&tf);
    report(&tl);
    report(&ts);
    report(&tm);
    report(&tr);
    report(&tc);
    report(&tlf);
}

/* pow with x near 1 and y large: the logarithm must carry extra bits */
static void check_pow_near1(void) {
    struct tally t = {"pow x~1", 0, 0, 0.0, 0, 0, 0, {0, 0}};
    long i;
    for (i = 0; i < N_RANDOM; i++) {
        /* x = 1 + u·2^-k with k from 0 to 51, so x approaches 1 from both sides at every scale. */
        double x = 1.0 + uniform(-1.0, 1.0) * ldexp(1.0, -(int)(rnd() % 52)), y, m, h;
        int em, er;
        /* y is chosen so that y·log(x) falls in [-745, 709], so results span from near underflow
           to near overflow. If x rounds to exactly 1, log(x) is 0 and y becomes infinite or NaN. */
        y = uniform(-745.0, 709.0) / log(x);
        /* Odd i uses integer exponents, which take a different path in pow. */
        if (i % 2)
            y = trunc(y);
        errno = 0;
        m = sq_pow(x, y);
        em = errno;
        errno = 0;
        h = pow(x, y);
        er = errno;
        note(&t, judged(&t, distance(m, h), m, h, powl(x, y)), em, er, x, y);
    }
    report(&t);
}

/* Header constants against the host's (long double is double on the guest),
   and the classification macros on every special argument. */
static void check_headers(void) {
    static const double values[] = {
        FLT_MAX, FLT_MIN, FLT_EPSILON, FLT_TRUE_MIN, DBL_MAX, DBL_MIN, DBL_EPSILON, DBL_TRUE_MIN,
        DBL_MAX, DBL_MIN, DBL_EPSILON, DBL_TRUE_MIN, M_E, M_LOG2E, M_LOG10E, M_LN2, M_LN10,
        M_PI, M_PI_2, M_PI_4, M_1_PI, M_2_PI, M_2_SQRTPI, M_SQRT2, M_SQRT1_2, HUGE_VAL, HUGE_VALF,
        HUGE_VAL, INFINITY,
    };
    static const long ints[] = {
        FLT_RADIX, FLT_ROUNDS, FLT_EVAL_METHOD, FLT_MANT_DIG, FLT_DIG, FLT_DECIMAL_DIG, FLT_MIN_EXP,
        FLT_MIN_10_EXP, FLT_MAX_EXP, FLT_MAX_10_EXP, FLT_HAS_SUBNORM, DBL_MANT_DIG, DBL_DIG,
        DBL_DECIMAL_DIG, DBL_MIN_EXP, DBL_MIN_10_EXP, DBL_MAX_EXP, DBL_MAX_10_EXP, DBL_HAS_SUBNORM,
        DBL_MANT_DIG, DBL_DIG, DBL_DECIMAL_DIG, DBL_MIN_EXP, DBL_MIN_10_EXP, DBL_MAX_EXP,
        DBL_MAX_10_EXP, DBL_HAS_SUBNORM, DBL_DECIMAL_DIG, FP_NAN, FP_INFINITE, FP_ZERO,
        FP_SUBNORMAL, FP_NORMAL,
    };
    struct tally t = {"headers", 1, 0, 0.0, 0, 0, 0, {0, 0}};
    long i;
    for (i = 0; i < (long)(sizeof values / sizeof values[0]); i++)
        note(&t, distance(sq_header_values[i], values[i]), 0, 0, (double)i, 0.0);
    for (i = 0; i < (long)(sizeof ints / sizeof ints[0]); i++)
        note(&t, sq_header_ints[i] != ints[i], 0, 0, (double)i, 0.0);
    for (i = 0; i < (long)NSPECIAL; i++) {
        double x = specials[i];
        /* Each macro's result takes one decimal digit, matching sq_classify. The 1000000 term
           matches the guest's isnan(NAN), which must be 1. */
        long want = (isnan(x) != 0) + 10 * (isinf(x) != 0) + 100 * (isfinite(x) != 0) +
                    1000 * (isnormal(x) != 0) + 10000 * (signbit(x) != 0) +
                    100000L * fpclassify(x) + 1000000L;
        note(&t, sq_classify(x) != want, 0, 0, x, 0.0);
    }
    report(&t);
}

int main(void) {
    /* Each range keeps draws where a function is defined and its results stay finite and
       interesting. One example is the unit range for asin and atanh; another is near1 for the
       logarithms. */
    static const struct range wide = {-1e3, 1e3, 0}, unit = {-1.0, 1.0, 0}, pos = {0.0, 1e3, 0},
                              exp_r = {-750.0, 750.0, 0}, exp2_r = {-1080.0, 1030.0, 0},
                              trig = {-1e4, 1e4, 1}, hyp = {-30.0, 30.0, 0}, acosh_r = {1.0, 30.0, 0},
                              pow_x = {0.0, 4.0, 0}, pow_y = {-300.0, 300.0, 0}, near1 = {0.5, 2.0, 0};
    /* Rounding, fabs and sqrt must match the host exactly and have no long double reference. */
    check1("fabs", sq_fabs, fabs, NULL, 1, wide);
    check1("floor", sq_floor, floor, NULL, 1, wide);
    check1("ceil", sq_ceil, ceil, NULL, 1, wide);
    check1("trunc", sq_trunc, trunc, NULL, 1, wide);
    check1("round", sq_round, round, NULL, 1, wide);
    check1("rint", sq_rint, rint, NULL, 1, wide);
    check1("nearbyint", sq_nearbyint, nearbyint, NULL, 1, wide);
    check1("sqrt", sq_sqrt, sqrt, NULL, 1, pos);
    /* From here on, a long double reference lets a difference beyond one ulp be charged to the
       host. */
    check1("cbrt", sq_cbrt, cbrt, cbrtl, 0, wide);
    check1("exp", sq_exp, exp, expl, 0, exp_r);
    check1("exp2", sq_exp2, exp2, exp2l, 0, exp2_r);
    check1("expm1", sq_expm1, expm1, expm1l, 0, hyp);
    check1("log", sq_log, log, logl, 0, near1);
    check1("log2", sq_log2, log2, log2l, 0, near1);
    check1("log10", sq_log10, log10, log10l, 0, near1);
    check1("log1p", sq_log1p, log1p, log1pl, 0, unit);
    check1("sin", sq_sin, sin, sinl, 0, trig);
    check1("cos", sq_cos, cos, cosl, 0, trig);
    check1("tan", sq_tan, tan, tanl, 0, trig);
    check1("asin", sq_asin, asin, asinl, 0, unit);
    check1("acos", sq_acos, acos, acosl, 0, unit);
    check1("atan", sq_atan, atan, atanl, 0, hyp);
    check1("sinh", sq_sinh, sinh, sinhl, 0, hyp);
    check1("cosh", sq_cosh, cosh, coshl, 0, hyp);
    check1("tanh", sq_tanh, tanh, tanhl, 0, hyp);
    check1("asinh", sq_asinh, asinh, asinhl, 0, hyp);
    check1("acosh", sq_acosh, acosh, acoshl, 0, acosh_r);
    check1("atanh", sq_atanh, atanh, atanhl, 0, unit);
    check2("fmod", sq_fmod, fmod, NULL, 1, wide, hyp);
    check2("remainder", sq_remainder, remainder, NULL, 1, wide, hyp);
    check2("hypot", sq_hypot, hypot, hypotl, 0, wide, wide);
    check2("pow", sq_pow, pow, powl, 0, pow_x, pow_y);
    check_pow_near1();
    check2("atan2", sq_atan2, atan2, atan2l, 0, wide, wide);
    check2("fmin", sq_fmin, fmin, NULL, 1, unit, unit);
    check2("fmax", sq_fmax, fmax, NULL, 1, unit, unit);
    check2("fdim", sq_fdim, fdim, NULL, 1, wide, wide);
    check2("copysign", sq_copysign, copysign, NULL, 1, wide, wide);
    check2("nextafter", sq_nextafter, nextafter, NULL, 1, unit, unit);
    check_misc();
    check_headers();
/* These expand the float lists into one checkf call each, passing the host double function as the
   precise value. */
#define CHECKF1(f, d) checkf(#f, sq_##f, f, d, NULL, NULL, NULL);
#define CHECKF2(f, d) checkf(#f, NULL, NULL, NULL, sq_##f, f, d);
    FLOATS1(CHECKF1)
    FLOATS2(CHECKF2)
    printf(failed ? "FAILED\n" : "all passed\n");
    return failed;
}
