/* <math.h> and <float.h>: the exact functions to the last bit, the others
   to 12 digits, special values, errno, and the classification macros. */
#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdio.h>

int main(void) {
    /* volatile makes the calls work on runtime values instead of constants the compiler could
       fold. */
    volatile double x = 2.0, third = 1.0 / 3.0, big = 1e300, minus = -1.0;
    printf("%.17g %.17g %.17g %.17g\n", sqrt(x), sqrt(third), fmod(10.5, 3.0), fmod(-7.0, 2.5));
    /* round sends halves away from zero (2.5 to 3, -0.5 to -0), while rint uses the current
       rounding mode, round-to-even by default, giving 2. */
    printf("%g %g %g %g %g %g\n", floor(-2.5), ceil(-2.5), trunc(-2.7), round(2.5), round(-0.5), rint(2.5));
    int e;
    /* 48 = 0.75 * 2^6, so m is 0.75 and e is 6; ldexp(0.75, 6) rebuilds 48. */
    double m = frexp(48.0, &e);
    /* modf splits -3.75 into part -0.75 and whole -3, both carrying the sign. */
    double whole, part = modf(-3.75, &whole);
    printf("%g %d %g %g %g %g\n", m, e, ldexp(0.75, 6), part, whole, fabs(-0.0));
    printf("%.12g %.12g %.12g %.12g\n", sin(1.0), cos(1.0), tan(0.5), atan2(1.0, -1.0));
    printf("%.12g %.12g %.12g %.12g\n", exp(1.0), log(10.0), log2(1024.0), log10(0.001));
    printf("%.12g %.12g %.12g %.12g\n", pow(2.0, 0.5), pow(-2.0, 3.0), hypot(3.0, 4.0), cbrt(-27.0));
    printf("%.12g %.12g %.12g %.12g\n", asin(0.5), acos(0.5), sinh(1.0), tanh(0.5));
    /* Yields NaN, -inf, inf and inf: no exceptions, only special values. */
    printf("%g %g %g %g\n", sqrt(minus), log(0.0), exp(1000.0), pow(0.0, -1.0));
    errno = 0;
    double r = log(minus);
    printf("%g %d\n", r, errno == EDOM);
    errno = 0;
    r = exp(big);
    printf("%g %d\n", r, errno == ERANGE);
    printf("%d %d %d %d %d\n", isnan(NAN), isinf(-INFINITY), isfinite(1.0), signbit(-0.0) != 0, isnan(1.0));
    /* DBL_MIN is the smallest normal double, so half of it is subnormal. */
    printf("%d %d %d\n", fpclassify(0.0) == FP_ZERO, fpclassify(DBL_MIN / 2) == FP_SUBNORMAL, fpclassify(1.0) == FP_NORMAL);
    printf("%.17g %.17g %.9g %d %d\n", DBL_EPSILON, DBL_MAX, FLT_EPSILON, DBL_MANT_DIG, FLT_MAX_EXP);
    float f = 2.0f;
    printf("%.9g %.9g %.6g\n", sqrtf(f), floorf(-1.5f), sinf(0.5f));
    double sum = 0;
    for (int k = 1; k <= 20; k++) sum += sqrt((double)k);
    printf("%.17g\n", sum);
    return 0;
}
