/* The guest <math.h> and <float.h> seen by a program: their constants and
   classification macros, handed to test_math.c to compare with the host's. */
#include <float.h>
#include <math.h>

const double sq_header_values[] = {
    FLT_MAX, FLT_MIN, FLT_EPSILON, FLT_TRUE_MIN, DBL_MAX, DBL_MIN, DBL_EPSILON, DBL_TRUE_MIN,
    LDBL_MAX, LDBL_MIN, LDBL_EPSILON, LDBL_TRUE_MIN, M_E, M_LOG2E, M_LOG10E, M_LN2, M_LN10,
    M_PI, M_PI_2, M_PI_4, M_1_PI, M_2_PI, M_2_SQRTPI, M_SQRT2, M_SQRT1_2, HUGE_VAL, HUGE_VALF,
    HUGE_VALL, INFINITY,
};

const long sq_header_ints[] = {
    FLT_RADIX, FLT_ROUNDS, FLT_EVAL_METHOD, FLT_MANT_DIG, FLT_DIG, FLT_DECIMAL_DIG, FLT_MIN_EXP,
    FLT_MIN_10_EXP, FLT_MAX_EXP, FLT_MAX_10_EXP, FLT_HAS_SUBNORM, DBL_MANT_DIG, DBL_DIG,
    DBL_DECIMAL_DIG, DBL_MIN_EXP, DBL_MIN_10_EXP, DBL_MAX_EXP, DBL_MAX_10_EXP, DBL_HAS_SUBNORM,
    LDBL_MANT_DIG, LDBL_DIG, LDBL_DECIMAL_DIG, LDBL_MIN_EXP, LDBL_MIN_10_EXP, LDBL_MAX_EXP,
    LDBL_MAX_10_EXP, LDBL_HAS_SUBNORM, DECIMAL_DIG, FP_NAN, FP_INFINITE, FP_ZERO, FP_SUBNORMAL,
    FP_NORMAL,
};

/* The classification macros applied to x, one decimal digit each. */
long sq_classify(double x) {
    return isnan(x) + 10 * (isinf(x) != 0) + 100 * isfinite(x) + 1000 * isnormal(x) +
           10000 * (signbit(x) != 0) + 100000L * fpclassify(x) + 1000000L * isnan(NAN);
}
