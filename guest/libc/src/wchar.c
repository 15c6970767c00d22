/* Wide strings: the functions of <string.h> over 4-byte wchar_t. */
#include <string.h>
#include <wchar.h>

/* Implements the wide-string functions of <string.h> over wchar_t arrays that end at the first
   zero element; the wmem functions instead take a count of elements and do not stop at zero. */
size_t wcslen(const wchar_t *s) {
    const wchar_t *p = s;
    while (*p) p++;
    return p - s;
}

int wcsncmp(const wchar_t *a, const wchar_t *b, size_t n) {
    for (; n > 0; n--, a++, b++) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) return 0;
    }
    return 0;
}

/* (size_t)-1 is a count no string reaches, so only a difference or the terminator ends the
   comparison. */
int wcscmp(const wchar_t *a, const wchar_t *b) { return wcsncmp(a, b, (size_t)-1); }

wchar_t *wcscpy(wchar_t *dst, const wchar_t *src) {
    wchar_t *d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

/* When src has n or more elements, dst gets exactly n of them and no terminator; a shorter src is
   padded with zeros up to n. */
wchar_t *wcsncpy(wchar_t *dst, const wchar_t *src, size_t n) {
    size_t k = 0;
    for (; k < n && src[k]; k++) dst[k] = src[k];
    for (; k < n; k++) dst[k] = 0;
    return dst;
}

wchar_t *wcscat(wchar_t *dst, const wchar_t *src) {
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

/* At most n elements are appended and a terminator is always added, so dst needs room for
   wcslen(dst) + n + 1 elements. */
wchar_t *wcsncat(wchar_t *dst, const wchar_t *src, size_t n) {
    wchar_t *d = dst + wcslen(dst);
    for (; n > 0 && *src; n--) *d++ = *src++;
    *d = 0;
    return dst;
}

wchar_t *wcschr(const wchar_t *s, wchar_t c) {
    for (;; s++) {
        /* c is tested before the terminator, so searching for 0 returns a pointer to the
           terminator. */
        if (*s == c) return (wchar_t *)s;
        if (!*s) return NULL;
    }
}

wchar_t *wcsrchr(const wchar_t *s, wchar_t c) {
    const wchar_t *found = NULL;
    for (;; s++) {
        if (*s == c) found = s;
        if (!*s) return (wchar_t *)found;
    }
}

wchar_t *wmemset(wchar_t *dst, wchar_t c, size_t n) {
    for (size_t k = 0; k < n; k++) dst[k] = c;
    return dst;
}

/* n counts elements and is scaled to bytes; overlapping ranges need wmemmove. */
wchar_t *wmemcpy(wchar_t *dst, const wchar_t *src, size_t n) { return memcpy(dst, src, n * sizeof(wchar_t)); }

wchar_t *wmemmove(wchar_t *dst, const wchar_t *src, size_t n) { return memmove(dst, src, n * sizeof(wchar_t)); }

int wmemcmp(const wchar_t *a, const wchar_t *b, size_t n) {
    for (; n > 0; n--, a++, b++)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

wchar_t *wmemchr(const wchar_t *s, wchar_t c, size_t n) {
    for (; n > 0; n--, s++)
        if (*s == c) return (wchar_t *)s;
    return NULL;
}
