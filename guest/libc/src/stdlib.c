/* Memory allocation, exit, and the small utilities of <stdlib.h>. */
#include <assert.h>
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void __sq_exit(long status);
void __sq_close_streams(void);

/* The heap: from the end of the image up to the text console's glyph
   tables at 0x0DE00000 (the stack grows down from 0x0FF00000, above them);
   under sqos up to the heap end of the loader's parameter block. Each block
   has its size in the word before it; freed blocks go on a list and are
   taken again, first fit. */
extern char __sq_heap[];
#ifdef __SQOS__
extern char *__sq_heap_limit;
#define HEAP_LIMIT __sq_heap_limit
#else
#define HEAP_LIMIT ((char *)0x0DE00000)
#endif

struct free_block {
    struct free_block *next;
};

static char *heap_top;
static struct free_block *free_list;

void *malloc(size_t size) {
    if (size < 8) size = 8;
    struct free_block **link = &free_list;
    for (struct free_block *b = free_list; b; link = &b->next, b = b->next) {
        if (((size_t *)b)[-1] >= size) {
            *link = b->next;
            return b;
        }
    }
    if (!heap_top) heap_top = __sq_heap;
    if (size > (size_t)(HEAP_LIMIT - heap_top) - 8) return NULL;
    char *block = heap_top + 8;
    ((size_t *)block)[-1] = size;
    heap_top = block + size;
    return block;
}

void free(void *p) {
    if (!p) return;
    struct free_block *b = p;
    b->next = free_list;
    free_list = b;
}

void *calloc(size_t count, size_t size) {
    size_t total = count * size;
    if (size != 0 && total / size != count) return NULL;
    void *p = malloc(total);
    if (p) memset(p, 0, total);
    return p;
}

/* A size of 0 frees p and gives NULL. */
void *realloc(void *p, size_t size) {
    if (!p) return malloc(size);
    if (size == 0) {
        free(p);
        return NULL;
    }
    size_t old = ((size_t *)p)[-1];
    if (size <= old) return p;
    void *q = malloc(size);
    if (!q) return NULL;
    memcpy(q, p, old);
    free(p);
    return q;
}

/* A block of size bytes at a multiple of alignment (a power of two): a
   larger block is split at the aligned address, and the part before it,
   given a size word of its own, is freed. */
void *aligned_alloc(size_t alignment, size_t size) {
    if (alignment <= 8) return malloc(size);
    if (alignment & (alignment - 1)) {
        errno = EINVAL;
        return NULL;
    }
    char *block = malloc(size + alignment + 16);
    if (!block) return NULL;
    size_t total = ((size_t *)block)[-1];
    char *aligned = (char *)(((size_t)block + 16 + alignment - 1) & -alignment);
    ((size_t *)block)[-1] = aligned - block - 8;
    ((size_t *)aligned)[-1] = block + total - aligned;
    free(block);
    return aligned;
}

#define EXIT_FUNCTIONS 32
static void (*exit_functions[EXIT_FUNCTIONS])(void);
static int exit_function_count;

int atexit(void (*function)(void)) {
    if (exit_function_count == EXIT_FUNCTIONS) return -1;
    exit_functions[exit_function_count++] = function;
    return 0;
}

/* The atexit functions, last registered first, then every stream written
   out and closed. */
void exit(int status) {
    while (exit_function_count > 0) exit_functions[--exit_function_count]();
    __sq_close_streams();
    __sq_exit(status);
}

/* Ends the run at once: no atexit functions, no streams written out. */
void _Exit(int status) { __sq_exit(status); }

static void (*quick_exit_functions[EXIT_FUNCTIONS])(void);
static int quick_exit_function_count;

int at_quick_exit(void (*function)(void)) {
    if (quick_exit_function_count == EXIT_FUNCTIONS) return -1;
    quick_exit_functions[quick_exit_function_count++] = function;
    return 0;
}

/* The at_quick_exit functions, last registered first, then _Exit. */
void quick_exit(int status) {
    while (quick_exit_function_count > 0) quick_exit_functions[--quick_exit_function_count]();
    _Exit(status);
}

void __sq_signal_handler_for_abort(void);

/* A SIGABRT handler the program set runs first; the run ends even if it
   returns. Files are left as they are; standard output is flushed for the
   message before it. */
void abort(void) {
    __sq_signal_handler_for_abort();
    fflush(stdout);
    __sq_exit(134);
}

/* No environment. */
char *getenv(const char *name) {
    (void)name;
    return NULL;
}

void __assert_fail(const char *expression, const char *file, long line) {
    printf("Assertion failed: %s, file %s, line %ld\n", expression, file, line);
    abort();
}

int abs(int x) { return x < 0 ? -x : x; }
long labs(long x) { return x < 0 ? -x : x; }
long long llabs(long long x) { return x < 0 ? -x : x; }

long atol(const char *s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    int negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    unsigned long v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
    return negative ? -v : v;
}

int atoi(const char *s) { return atol(s); }

long long atoll(const char *s) { return atol(s); }

/* Division rounds toward zero; the remainder has the dividend's sign. */
div_t div(int numerator, int denominator) {
    div_t r = {numerator / denominator, numerator % denominator};
    return r;
}

ldiv_t ldiv(long numerator, long denominator) {
    ldiv_t r = {numerator / denominator, numerator % denominator};
    return r;
}

lldiv_t lldiv(long long numerator, long long denominator) {
    lldiv_t r = {numerator / denominator, numerator % denominator};
    return r;
}

imaxdiv_t imaxdiv(intmax_t numerator, intmax_t denominator) {
    imaxdiv_t r = {numerator / denominator, numerator % denominator};
    return r;
}

/* The number at the start of s in the given base (2 to 36, or 0: by its
   prefix, 0x hexadecimal, 0 octal, else decimal), after white space and a
   sign; *end (where given) is set past its digits, or to s where there are
   none. *over tells that the magnitude went beyond limit. */
static unsigned long parse_number(const char *s, char **end, int base, unsigned long limit, int *negative, int *over) {
    const char *p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    *negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int hex_prefix = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'));
    if ((base == 0 || base == 16) && hex_prefix) {
        const char *after = p + 2;
        int d = *after >= '0' && *after <= '9' ? 1 : (*after | 32) >= 'a' && (*after | 32) <= 'f';
        if (d) p = after;  /* "0x" without a hex digit is the number 0 */
        base = 16;
    } else if (base == 0) {
        base = *p == '0' ? 8 : 10;
    }
    unsigned long v = 0;
    int any = 0;
    *over = 0;
    if (base >= 2 && base <= 36) {
        for (;; p++) {
            int d;
            if (*p >= '0' && *p <= '9') d = *p - '0';
            else if ((*p | 32) >= 'a' && (*p | 32) <= 'z') d = (*p | 32) - 'a' + 10;
            else break;
            if (d >= base) break;
            any = 1;
            if (v > (limit - d) / base) *over = 1;
            else v = v * base + d;
        }
    }
    if (end) *end = (char *)(any ? p : s);
    return v;
}

/* Out of range: the nearest limit, and errno ERANGE. */
long strtol(const char *s, char **end, int base) {
    int negative, over;
    unsigned long v = parse_number(s, end, base, (unsigned long)LONG_MAX + 1, &negative, &over);
    if (over || (!negative && v > LONG_MAX)) {
        errno = ERANGE;
        return negative ? LONG_MIN : LONG_MAX;
    }
    return negative ? (long)-v : (long)v;
}

/* A minus sign negates the magnitude modulo 2^64. */
unsigned long strtoul(const char *s, char **end, int base) {
    int negative, over;
    unsigned long v = parse_number(s, end, base, ULONG_MAX, &negative, &over);
    if (over) {
        errno = ERANGE;
        return ULONG_MAX;
    }
    return negative ? -v : v;
}

long long strtoll(const char *s, char **end, int base) { return strtol(s, end, base); }

unsigned long long strtoull(const char *s, char **end, int base) { return strtoul(s, end, base); }

intmax_t strtoimax(const char *s, char **end, int base) { return strtol(s, end, base); }

uintmax_t strtoumax(const char *s, char **end, int base) { return strtoul(s, end, base); }

static unsigned long seed = 1;

int rand(void) {
    seed = seed * 6364136223846793005UL + 1442695040888963407UL;
    return (int)((seed >> 33) & RAND_MAX);
}

void srand(unsigned s) { seed = s; }

/* qsort: quicksort on the smaller side, a loop on the larger (stack depth
   stays logarithmic), insertion sort for short runs. */
static void swap_bytes(char *a, char *b, size_t size) {
    while (size >= 8) {
        long t = *(long *)a;
        *(long *)a = *(long *)b;
        *(long *)b = t;
        a += 8;
        b += 8;
        size -= 8;
    }
    while (size > 0) {
        char t = *a;
        *a++ = *b;
        *b++ = t;
        size--;
    }
}

static void sort(char *base, size_t count, size_t size, int (*compare)(const void *, const void *)) {
    while (count > 8) {
        char *last = base + (count - 1) * size;
        swap_bytes(base + (count / 2) * size, last, size);  /* the middle element as pivot */
        size_t store = 0;
        for (size_t k = 0; k + 1 < count; k++) {
            if (compare(base + k * size, last) < 0) {
                if (k != store) swap_bytes(base + k * size, base + store * size, size);
                store++;
            }
        }
        swap_bytes(base + store * size, last, size);
        size_t right = count - store - 1;
        if (store < right) {
            sort(base, store, size, compare);
            base += (store + 1) * size;
            count = right;
        } else {
            sort(base + (store + 1) * size, right, size, compare);
            count = store;
        }
    }
    for (size_t k = 1; k < count; k++)
        for (size_t j = k; j > 0 && compare(base + (j - 1) * size, base + j * size) > 0; j--)
            swap_bytes(base + (j - 1) * size, base + j * size, size);
}

void qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *)) {
    sort(base, count, size, compare);
}

void *bsearch(const void *key, const void *base, size_t count, size_t size,
              int (*compare)(const void *, const void *)) {
    const char *low = base;
    while (count > 0) {
        const char *middle = low + count / 2 * size;
        int order = compare(key, middle);
        if (order == 0) return (void *)middle;
        if (order > 0) {
            low = middle + size;
            count -= count / 2 + 1;
        } else {
            count /= 2;
        }
    }
    return NULL;
}

char *strdup(const char *s) {
    size_t n = strlen(s) + 1;
    char *copy = malloc(n);
    if (copy) memcpy(copy, s, n);
    return copy;
}

/* The readers of floating-point numbers, over the bits that strtod.c finds. */
unsigned long __sq_strtod(const char *s, char **end);
unsigned long __sq_strtof(const char *s, char **end);

double strtod(const char *s, char **end) {
    unsigned long bits = __sq_strtod(s, end);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

float strtof(const char *s, char **end) {
    uint32_t bits = (uint32_t)__sq_strtof(s, end);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

long double strtold(const char *s, char **end) { return strtod(s, end); }

double atof(const char *s) { return strtod(s, 0); }
