/* The floating-point environment: one rounding direction, to nearest, and
   no exception flags (the software floating point records none). */
#include <fenv.h>

int feclearexcept(int excepts) { return excepts & ~FE_ALL_EXCEPT; }

int fetestexcept(int excepts) {
    (void)excepts;
    return 0;
}

int feraiseexcept(int excepts) { return excepts & ~FE_ALL_EXCEPT; }

int fegetexceptflag(fexcept_t *flags, int excepts) {
    (void)excepts;
    *flags = 0;
    return 0;
}

int fesetexceptflag(const fexcept_t *flags, int excepts) {
    (void)flags;
    return excepts & ~FE_ALL_EXCEPT;
}

int fegetround(void) { return FE_TONEAREST; }

int fesetround(int round) { return round != FE_TONEAREST; }

int fegetenv(fenv_t *env) {
    env->__round = FE_TONEAREST;
    return 0;
}

int fesetenv(const fenv_t *env) {
    (void)env;
    return 0;
}

int feholdexcept(fenv_t *env) { return fegetenv(env); }

int feupdateenv(const fenv_t *env) { return fesetenv(env); }
