/* The string functions beyond string.c's: bounded lengths and copies,
   strsep, and comparisons that ignore case. */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

size_t strnlen(const char *s, size_t n) {
    size_t length = 0;
    while (length < n && s[length]) length++;
    return length;
}

char *strndup(const char *s, size_t n) {
    size_t length = strnlen(s, n);
    char *copy = malloc(length + 1);
    if (!copy) return NULL;
    memcpy(copy, s, length);
    copy[length] = 0;
    return copy;
}

/* Unlike strtok, it does not skip leading delimiters: adjacent delimiters give empty tokens. For
   example, "a,,b" gives "a", "", "b", and then *s is NULL. */
char *strsep(char **s, const char *delimiters) {
    char *token = *s;
    if (!token) return NULL;
    char *end = token + strcspn(token, delimiters);
    if (*end) {
        *end = 0;
        *s = end + 1;
    } else {
        *s = NULL;
    }
    return token;
}

int strncasecmp(const char *a, const char *b, size_t n) {
    for (; n > 0; n--, a++, b++) {
        int x = tolower((unsigned char)*a), y = tolower((unsigned char)*b);
        /* An x of 0 means a has ended with every byte matching, so b ends too and the result is 0. */
        if (x != y || !x) return x - y;
    }
    return 0;
}

/* A bound of (size_t)-1 lets the comparison run until the strings differ or end. */
int strcasecmp(const char *a, const char *b) { return strncasecmp(a, b, (size_t)-1); }
