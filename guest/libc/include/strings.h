#ifndef _STRINGS_H
#define _STRINGS_H
#include <stddef.h>
/* Comparisons that take ASCII letters of either case as equal. */
int strcasecmp(const char *a, const char *b);
int strncasecmp(const char *a, const char *b, size_t n);
#endif
