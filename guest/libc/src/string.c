/* String and memory functions. The machine reads and writes a word at any
   byte address, so whole stretches move eight bytes at a time. */
#include <string.h>

/* Copies front to back: eight bytes as one word while at least eight remain, then the leftover
   bytes one at a time. memmove relies on this forward order when dst lies below src. */
void *memcpy(void *dst, const void *src, size_t n) {
    char *d = dst;
    const char *s = src;
    while (n >= 8) {
        *(long *)d = *(const long *)s;
        d += 8;
        s += 8;
        n -= 8;
    }
    while (n > 0) {
        *d++ = *s++;
        n--;
    }
    return dst;
}

void *memmove(void *dst, const void *src, size_t n) {
    char *d = dst;
    const char *s = src;
    /* When dst is at or below src, or past the end of the source, a forward copy never overwrites
       bytes it has yet to read. Any other overlap is copied backward from the end. */
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    d += n;
    s += n;
    while (n >= 8) {
        d -= 8;
        s -= 8;
        *(long *)d = *(const long *)s;
        n -= 8;
    }
    while (n > 0) {
        *--d = *--s;
        n--;
    }
    return dst;
}

void *memset(void *dst, int c, size_t n) {
    char *d = dst;
    unsigned char byte = (unsigned char)c;
    /* Runs under 16 bytes are left to the byte loop. The multiply spreads the byte into all eight
       positions of the word, so 0xAB gives 0xABABABABABABABAB. */
    if (n >= 16) {
        long word = byte * 0x0101010101010101L;
        while (n >= 8) {
            *(long *)d = word;
            d += 8;
            n -= 8;
        }
    }
    while (n > 0) {
        *d++ = byte;
        n--;
    }
    return dst;
}

int memcmp(const void *a, const void *b, size_t n) {
    const unsigned char *x = a, *y = b;
    for (; n > 0; n--, x++, y++)
        if (*x != *y) return *x - *y;
    return 0;
}

size_t strlen(const char *s) {
    const char *p = s;
    while (*p) p++;
    return p - s;
}

int strcmp(const char *a, const char *b) {
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return (unsigned char)*a - (unsigned char)*b;
}

int strncmp(const char *a, const char *b, size_t n) {
    for (; n > 0; n--, a++, b++) {
        if (*a != *b) return (unsigned char)*a - (unsigned char)*b;
        /* The bytes matched so far and a has reached its terminator, so b ends here too and the
           strings are equal. */
        if (!*a) return 0;
    }
    return 0;
}

char *strcpy(char *dst, const char *src) {
    char *d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

char *strncpy(char *dst, const char *src, size_t n) {
    size_t k = 0;
    /* Pads with zeros up to n. If src has n or more bytes, no terminator is written. */
    for (; k < n && src[k]; k++) dst[k] = src[k];
    for (; k < n; k++) dst[k] = 0;
    return dst;
}

char *strcat(char *dst, const char *src) {
    strcpy(dst + strlen(dst), src);
    return dst;
}

char *strchr(const char *s, int c) {
    char ch = (char)c;
    for (;; s++) {
        /* The match is tested before the terminator check, so a c of 0 finds the terminator
           itself. */
        if (*s == ch) return (char *)s;
        if (!*s) return NULL;
    }
}

char *strrchr(const char *s, int c) {
    char ch = (char)c;
    const char *found = NULL;
    for (;; s++) {
        if (*s == ch) found = s;
        if (!*s) return (char *)found;
    }
}

char *strstr(const char *haystack, const char *needle) {
    size_t n = strlen(needle);
    /* An empty needle matches at once, since strncmp compares 0 bytes. On an empty haystack the
       loop never runs and the last line gives the haystack. */
    for (; *haystack; haystack++)
        if (!strncmp(haystack, needle, n)) return (char *)haystack;
    return n == 0 ? (char *)haystack : NULL;
}

void *memchr(const void *s, int c, size_t n) {
    const unsigned char *p = s;
    for (; n > 0; n--, p++)
        if (*p == (unsigned char)c) return (void *)p;
    return NULL;
}

char *strncat(char *dst, const char *src, size_t n) {
    char *d = dst + strlen(dst);
    for (; n > 0 && *src; n--) *d++ = *src++;
    *d = 0;
    return dst;
}

/* The length of s's first stretch of bytes that are (accept: 1) or are not
   (0) in set. */
static size_t span(const char *s, const char *set, int accept) {
    size_t n = 0;
    /* s[n] is never 0 inside this loop, so strchr never matches the set's own terminator. */
    for (; s[n]; n++)
        if ((strchr(set, s[n]) != NULL) != accept) break;
    return n;
}

size_t strspn(const char *s, const char *accept) { return span(s, accept, 1); }

size_t strcspn(const char *s, const char *reject) { return span(s, reject, 0); }

char *strpbrk(const char *s, const char *accept) {
    s += strcspn(s, accept);
    return *s ? (char *)s : NULL;
}

char *strtok(char *s, const char *delimiters) {
    /* Holds where a call with NULL resumes. It becomes NULL once the end of the string is reached,
       and from then on such calls give NULL. */
    static char *next;
    if (!s) s = next;
    if (!s) return NULL;
    s += strspn(s, delimiters);
    if (!*s) {
        next = NULL;
        return NULL;
    }
    char *end = s + strcspn(s, delimiters);
    /* The delimiter after the token is overwritten with the terminator, so the next scan starts
       just past it. */
    next = *end ? end + 1 : NULL;
    *end = 0;
    return s;
}
