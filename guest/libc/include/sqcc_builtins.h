/* Read before every file sqcc compiles: the host compiler's builtins that C
   programs use, as functions of the C library (bits.c). */
#ifndef _SQCC_BUILTINS_H
#define _SQCC_BUILTINS_H
int __builtin_popcount(unsigned __sq_int32 x);
int __builtin_popcountl(unsigned long x);
int __builtin_popcountll(unsigned long long x);
int __builtin_ctz(unsigned __sq_int32 x);
int __builtin_ctzl(unsigned long x);
int __builtin_ctzll(unsigned long long x);
int __builtin_clz(unsigned __sq_int32 x);
int __builtin_clzl(unsigned long x);
int __builtin_clzll(unsigned long long x);
int __builtin_parity(unsigned __sq_int32 x);
int __builtin_parityl(unsigned long x);
int __builtin_parityll(unsigned long long x);
unsigned __sq_int16 __builtin_bswap16(unsigned __sq_int16 x);
unsigned __sq_int32 __builtin_bswap32(unsigned __sq_int32 x);
unsigned long __builtin_bswap64(unsigned long x);
_Noreturn void __builtin_unreachable(void);
_Noreturn void __builtin_trap(void);
#define __builtin_inf() (1e300 * 1e300)
#define __builtin_huge_val() (1e300 * 1e300)
#define __builtin_offsetof(type, member) ((unsigned long)&((type *)0)->member)
#endif
