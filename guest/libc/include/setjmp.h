#ifndef _SETJMP_H
#define _SETJMP_H
/* The stack pointer and the place setjmp returns to. A function that calls
   setjmp keeps its variables in memory, so after longjmp they hold what
   they held when longjmp was called, in every activation. */
typedef long jmp_buf[2];
long __sq_setjmp(long *env);
_Noreturn void __sq_longjmp(long *env, long value);
#define setjmp(env) ((int)__sq_setjmp(env))
#define longjmp(env, value) __sq_longjmp((env), (value))
#define _setjmp setjmp
#define _longjmp longjmp
#endif
