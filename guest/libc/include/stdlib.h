#ifndef _STDLIB_H
#define _STDLIB_H
#include <stddef.h>
#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 0x7fffffff
typedef struct {
    int quot, rem;
} div_t;
typedef struct {
    long quot, rem;
} ldiv_t;
typedef struct {
    long long quot, rem;
} lldiv_t;
void *malloc(size_t size);
void *calloc(size_t count, size_t size);
/* NULL: as malloc; a size of 0 frees p and gives NULL. */
void *realloc(void *p, size_t size);
void free(void *p);
/* alignment a power of two. */
void *aligned_alloc(size_t alignment, size_t size);
/* exit and main's return run the atexit functions (32 at most), last
   registered first, and then write out and close every stream. */
int atexit(void (*function)(void));
_Noreturn void exit(int status);
/* Runs a SIGABRT handler the program set, then ends the run with status
   134. */
_Noreturn void abort(void);
/* Ends the run at once: streams are not written out. */
_Noreturn void _Exit(int status);
/* The at_quick_exit functions (32 at most), last registered first, then
   _Exit. */
int at_quick_exit(void (*function)(void));
_Noreturn void quick_exit(int status);
int abs(int x);
long labs(long x);
long long llabs(long long x);
div_t div(int numerator, int denominator);
ldiv_t ldiv(long numerator, long denominator);
lldiv_t lldiv(long long numerator, long long denominator);
int atoi(const char *s);
long atol(const char *s);
long long atoll(const char *s);
/* Out of range: the nearest limit, and errno ERANGE. */
long strtol(const char *s, char **end, int base);
unsigned long strtoul(const char *s, char **end, int base);
long long strtoll(const char *s, char **end, int base);
unsigned long long strtoull(const char *s, char **end, int base);
/* Correctly rounded, as the host's C library reads them. */
double strtod(const char *s, char **end);
float strtof(const char *s, char **end);
long double strtold(const char *s, char **end);
double atof(const char *s);
void qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *));
void *bsearch(const void *key, const void *base, size_t count, size_t size,
              int (*compare)(const void *, const void *));
int rand(void);
void srand(unsigned seed);
/* There is no environment: always NULL. */
char *getenv(const char *name);
#endif
