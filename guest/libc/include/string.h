#ifndef _STRING_H
#define _STRING_H
#include <stddef.h>
void *memcpy(void *dst, const void *src, size_t n);
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
size_t strlen(const char *s);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strcpy(char *dst, const char *src);
char *strncpy(char *dst, const char *src, size_t n);
char *strcat(char *dst, const char *src);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
char *strstr(const char *haystack, const char *needle);
void *memchr(const void *s, int c, size_t n);
char *strncat(char *dst, const char *src, size_t n);
size_t strspn(const char *s, const char *accept);
size_t strcspn(const char *s, const char *reject);
char *strpbrk(const char *s, const char *accept);
/* Keeps its place between calls in one word: one caller at a time. */
char *strtok(char *s, const char *delimiters);
char *strdup(const char *s);
/* At most n bytes of s, and a zero. */
char *strndup(const char *s, size_t n);
size_t strnlen(const char *s, size_t n);
/* The token at *s up to the first delimiter, which becomes a zero; *s
   moves past it (NULL after the last token). */
char *strsep(char **s, const char *delimiters);
/* The C locale's collation: byte order, as strcmp. */
int strcoll(const char *a, const char *b);
size_t strxfrm(char *dst, const char *src, size_t n);
/* The message of an errno value, as the host's C library words it. */
char *strerror(int number);
#include <strings.h>
#endif
