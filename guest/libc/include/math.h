/*
 * Declares the double and float math functions, the constants for infinity, NaN and common
 * irrationals, and the floating-point classification macros. The classification macros all go
 * through three helpers that take a double. isnan, isfinite and isnormal work by comparing
 * __fpclassify's result with the FP_ codes, so the numeric order of those codes is part of what
 * the macros rely on.
 */
#ifndef _MATH_H
#define _MATH_H
/* double is IEEE binary64 and float binary32; long double is double. */

/* Infinity and NaN as constant expressions the compiler folds: the product
   overflows to infinity, and 0/0 gives the machine's default NaN, which has
   its sign bit set, so NAN negates it to print as "nan". */
#define HUGE_VAL (1e300 * 1e300)
/* Converting infinity to float keeps it infinite, so HUGE_VALF and INFINITY are float infinities.
   HUGE_VALL is the double infinity because long double is double here. */
#define HUGE_VALF ((float)HUGE_VAL)
#define HUGE_VALL HUGE_VAL
#define INFINITY ((float)HUGE_VAL)
#define NAN ((float)-(0.0 / 0.0))

#define M_E 2.7182818284590452354
#define M_LOG2E 1.4426950408889634074
#define M_LOG10E 0.43429448190325182765
#define M_LN2 0.69314718055994530942
#define M_LN10 2.30258509299404568402
#define M_PI 3.14159265358979323846
#define M_PI_2 1.57079632679489661923
#define M_PI_4 0.78539816339744830962
#define M_1_PI 0.31830988618379067154
#define M_2_PI 0.63661977236758134308
#define M_2_SQRTPI 1.12837916709551257390
#define M_SQRT2 1.41421356237309504880
#define M_SQRT1_2 0.70710678118654752440

/* isfinite tests __fpclassify(x) >= FP_ZERO, so FP_NAN and FP_INFINITE must stay below FP_ZERO,
   and the finite classes must stay at or above it. For example, 1.0 gives FP_NORMAL, and 4 >= 2,
   so it is finite. An infinity gives 1, so it is not finite. */
#define FP_NAN 0
#define FP_INFINITE 1
#define FP_ZERO 2
#define FP_SUBNORMAL 3
#define FP_NORMAL 4

/* The classification macros convert their argument to double. */
int __fpclassify(double x);
/* Each helper takes a double, so a float argument is widened first. Widening keeps a NaN a NaN, an
   infinity infinite and a sign as it was, so isnan, isinf and signbit give the same answer for a
   float as for its double. */
int __signbit(double x);
int __isinf(double x);
#define fpclassify(x) __fpclassify(x)
#define isnan(x) (__fpclassify(x) == FP_NAN)
#define isinf(x) __isinf(x)
#define isfinite(x) (__fpclassify(x) >= FP_ZERO)
#define isnormal(x) (__fpclassify(x) == FP_NORMAL)
#define signbit(x) __signbit(x)

double fabs(double x);
double copysign(double x, double y);
double floor(double x);
double ceil(double x);
double trunc(double x);
double round(double x);
/* lround returns a long, which is a 64-bit word on this machine, so its range is that of a 64-bit
   signed integer. */
long lround(double x);
double rint(double x);
double nearbyint(double x);
double fmod(double x, double y);
double remainder(double x, double y);
double frexp(double x, int *e);
double ldexp(double x, int n);
double scalbn(double x, int n);
double modf(double x, double *ip);
double sqrt(double x);
double cbrt(double x);
double hypot(double x, double y);
double pow(double x, double y);
double exp(double x);
double exp2(double x);
double expm1(double x);
double log(double x);
double log2(double x);
double log10(double x);
double log1p(double x);
double sin(double x);
double cos(double x);
double tan(double x);
double asin(double x);
double acos(double x);
double atan(double x);
double atan2(double y, double x);
double sinh(double x);
double cosh(double x);
double tanh(double x);
double asinh(double x);
double acosh(double x);
double atanh(double x);
double fmin(double x, double y);
double fmax(double x, double y);
double fdim(double x, double y);
double nextafter(double x, double y);

float fabsf(float x);
float copysignf(float x, float y);
float floorf(float x);
float ceilf(float x);
float truncf(float x);
float roundf(float x);
float rintf(float x);
float sqrtf(float x);
float fmodf(float x, float y);
float fminf(float x, float y);
float fmaxf(float x, float y);
float ldexpf(float x, int n);
float cbrtf(float x);
float hypotf(float x, float y);
float sinf(float x);
float cosf(float x);
float tanf(float x);
float asinf(float x);
float acosf(float x);
float atanf(float x);
float atan2f(float y, float x);
float sinhf(float x);
float coshf(float x);
float tanhf(float x);
float expf(float x);
float exp2f(float x);
float expm1f(float x);
float logf(float x);
float log2f(float x);
float log10f(float x);
float log1pf(float x);
float powf(float x, float y);
#endif
