/* The C locale, the only one, and the string functions that depend on the
   locale: the C locale collates strings byte by byte. */
#include <limits.h>
#include <locale.h>
#include <string.h>

char *setlocale(int category, const char *locale) {
    if (category < LC_CTYPE || category > LC_ALL) return NULL;
    if (!locale || !strcmp(locale, "C") || !strcmp(locale, "POSIX") || !*locale) return "C";
    return NULL;
}

static struct lconv c_locale = {".",      "",       "",       "",       "",       "",       "",       "",
                                "",       "",       CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX,
                                CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX};

struct lconv *localeconv(void) { return &c_locale; }

int strcoll(const char *a, const char *b) { return strcmp(a, b); }

/* Copies src (the C locale's collation key is the string itself) into n
   bytes: its length, which is n or more where it did not fit. */
size_t strxfrm(char *dst, const char *src, size_t n) {
    size_t length = strlen(src);
    memcpy(dst, src, length < n ? length + 1 : n);
    return length;
}
