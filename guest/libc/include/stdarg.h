#ifndef _STDARG_H
#define _STDARG_H
/* Each argument is one word below the last: va_arg steps down. */
typedef char *va_list;
#define va_start(ap, last) __builtin_va_start(ap)
#define va_arg(ap, type) __builtin_va_arg(ap, type)
#define va_end(ap) ((void)0)
#define va_copy(dst, src) ((dst) = (src))
#endif
