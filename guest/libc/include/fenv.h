#ifndef _FENV_H
#define _FENV_H
/* The floating point is done in software, always rounding to nearest
   (ties to even): FE_TONEAREST is the only rounding direction. It does not
   record exception flags either: fetestexcept always gives 0, and
   feraiseexcept and the saving and restoring of flags change nothing. */
#define FE_INVALID 0x01
#define FE_DIVBYZERO 0x04
#define FE_OVERFLOW 0x08
#define FE_UNDERFLOW 0x10
#define FE_INEXACT 0x20
#define FE_ALL_EXCEPT 0x3d
#define FE_TONEAREST 0
typedef unsigned short fexcept_t;
typedef struct {
    unsigned long __round;
} fenv_t;
#define FE_DFL_ENV ((const fenv_t *)-1)
int feclearexcept(int excepts);
int fetestexcept(int excepts);
int feraiseexcept(int excepts);
int fegetexceptflag(fexcept_t *flags, int excepts);
int fesetexceptflag(const fexcept_t *flags, int excepts);
int fegetround(void);
/* 0 for FE_TONEAREST; any other direction fails (nonzero). */
int fesetround(int round);
int fegetenv(fenv_t *env);
int fesetenv(const fenv_t *env);
int feholdexcept(fenv_t *env);
int feupdateenv(const fenv_t *env);
#endif
