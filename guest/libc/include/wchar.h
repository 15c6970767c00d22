/*
 * Declares the wide-string and wide-memory functions over 4-byte wchar_t. wint_t and WEOF sit
 * under the same guard macro as in <wctype.h>, so including both headers, in either order, defines
 * them once.
 */
#ifndef _WCHAR_H
#define _WCHAR_H
/* Wide strings: arrays of 4-byte wchar_t ending in a zero. */
#include <stddef.h>
#ifndef __sq_wint_t
#define __sq_wint_t
typedef unsigned __sq_int32 wint_t;
#define WEOF ((wint_t)0xffffffffu)
#endif
/* These are the signed 32-bit bounds, matching wchar_t's declaration as __sq_int32 in <stddef.h>. */
#define WCHAR_MIN (-2147483647 - 1)
#define WCHAR_MAX 2147483647
size_t wcslen(const wchar_t *s);
int wcscmp(const wchar_t *a, const wchar_t *b);
int wcsncmp(const wchar_t *a, const wchar_t *b, size_t n);
wchar_t *wcscpy(wchar_t *dst, const wchar_t *src);
wchar_t *wcsncpy(wchar_t *dst, const wchar_t *src, size_t n);
wchar_t *wcscat(wchar_t *dst, const wchar_t *src);
wchar_t *wcsncat(wchar_t *dst, const wchar_t *src, size_t n);
wchar_t *wcschr(const wchar_t *s, wchar_t c);
wchar_t *wcsrchr(const wchar_t *s, wchar_t c);
/* Counts in wide characters. */
wchar_t *wmemset(wchar_t *dst, wchar_t c, size_t n);
wchar_t *wmemcpy(wchar_t *dst, const wchar_t *src, size_t n);
wchar_t *wmemmove(wchar_t *dst, const wchar_t *src, size_t n);
int wmemcmp(const wchar_t *a, const wchar_t *b, size_t n);
wchar_t *wmemchr(const wchar_t *s, wchar_t c, size_t n);
#endif
