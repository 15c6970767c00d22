/* Older-style C in one program: K&R definitions and calls without
   prototypes, designated initialisers with brace elision, a varargs logger,
   macros with # and ##, goto-based cleanup, atexit handlers, <inttypes.h>
   formats and a struct-of-arrays inventory. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdarg.h>
#include <stdint.h>
#include <inttypes.h>

#define STR(x) #x
/* The extra level expands the macro argument first, so `XSTR(VERSION)` gives "3" while
   `STR(oldstyle)` turns the token into a string exactly as written. */
#define XSTR(x) STR(x)
#define CAT(a, b) a##b
#define FIELD(name) { #name, offsetof_##name }
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define VERSION 3
#define ARRAY_LEN(a) (sizeof(a) / sizeof((a)[0]))

/* These old-style declarations have no parameter lists, so calls are not checked against the
   parameter types. That is why `main` passes `3L` and `2L` to match the `long base` parameter. */
int gcd();
long power();
static int logged;

/* Euclid's algorithm by remainders. Example: gcd(1071, 462) goes 1071 % 462 = 147, then 462 % 147
   = 21, then 147 % 21 = 0, giving 21. */
int gcd(a, b)
int a, b;
{
    while (b) {
        int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

/* Repeated multiplication; any `exp` of 0 or less returns 1. */
long power(base, exp)
long base;
int exp;
{
    long r = 1;
    while (exp-- > 0)
        r *= base;
    return r;
}

double average(values, n)
double *values;
int n;
{
    double s = 0;
    register int i;
    for (i = 0; i < n; i++)
        s += values[i];
    /* An empty array gives 0 instead of dividing by zero. The values in `main` give 14 / 4 = 3.5. */
    return n ? s / n : 0;
}

/* Every line gets the level padded to five characters and a running number, `logged`. `goodbye`
   reports the same counter at exit. */
static void logf_(const char *level, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    printf("[%-5s %02d] ", level, ++logged);
    vprintf(fmt, ap);
    va_end(ap);
    putchar('\n');
}

/* `count` must equal the number of int arguments that follow. `sum_ints(0)` reads none and returns
   0. */
static int sum_ints(int count, ...)
{
    va_list ap;
    int total = 0;
    va_start(ap, count);
    while (count-- > 0)
        total += va_arg(ap, int);
    va_end(ap);
    return total;
}

struct point { int x, y; };
struct shape {
    const char *name;
    struct point pts[4];
    int npts;
    unsigned flags;
};

/* Index [2] is set first, then [0]. The undesignated third initializer follows [0], so "segment"
   lands at index 1 and the array has three elements. "square" relies on brace elision: its eight
   ints fill the four points in order. */
static struct shape shapes[] = {
    [2] = { .name = "triangle", .pts = { { 0, 0 }, { 4, 0 }, { 0, 3 } }, .npts = 3 },
    [0] = { "square", { 0, 0, 2, 0, 2, 2, 0, 2 }, 4, 1u << 3 },
    { .name = "segment", .npts = 2, .pts[1].x = 5, .pts[1].y = 12, .flags = 0x5 },
};

/* Row 1 becomes {1, 2, 0, 0}, [0][2] is 7, [3][3] is 9, and every other cell is zero. */
static int grid[4][4] = { [1] = { 1, 2 }, [3][3] = 9, [0][2] = 7 };

/* `atexit` handlers run in reverse order of registration, so this one prints before
   `first_registered`. */
static void goodbye(void) { printf("atexit: goodbye after %d log lines\n", logged); }
static void first_registered(void) { puts("atexit: registered first, runs last"); }

/* `fail_at` picks a stage at which to take the failure path: 2 jumps to `free_a` and 1 jumps to
   `out`. `status` stays -1 on either path, which triggers the error log line. */
static int process(const char *name, int fail_at)
{
    int status = -1;
    char *a = NULL, *b = NULL;
    a = malloc(32);
    if (!a || fail_at == 1) goto out;
    strcpy(a, name);
    b = malloc(64);
    if (!b || fail_at == 2) goto free_a;
    sprintf(b, "%s:%s", a, a);
    logf_("info", "processed %s into %s (%zu chars)", a, b, strlen(b));
    status = 0;
    free(b);
free_a:
    free(a);
out:
    if (status) logf_("error", "processing %s failed at stage %d", name, fail_at);
    return status;
}

/* Shoelace formula: sums cross products of consecutive points, wrapping the last back to the
   first, and takes the absolute value so orientation does not matter. Example, the triangle: terms
   0, 4*3 = 12 and 0 give 12. */
static int twice_area(const struct shape *s)
{
    int area = 0;
    for (int i = 0; i < s->npts; i++) {
        const struct point *p = &s->pts[i], *q = &s->pts[(i + 1) % s->npts];
        area += p->x * q->y - q->x * p->y;
    }
    return area < 0 ? -area : area;
}

int main()
{
    atexit(first_registered);
    atexit(goodbye);
    int CAT(var, 1) = 10, CAT(var, 2) = 32;
    logf_("info", "version " XSTR(VERSION) " of " STR(oldstyle) ", var1+var2=%d", var1 + var2);
    logf_("debug", "gcd(1071, 462) = %d, gcd(17, 5) = %d", gcd(1071, 462), gcd(17, 5));
    logf_("debug", "3^13 = %ld, 2^40 = %ld", power(3L, 13), power(2L, 40));
    double vals[] = { 2.5, 3.5, 9.0, -1.0 };
    logf_("debug", "average %.3f", average(vals, 4));
    logf_("debug", "sum_ints %d %d", sum_ints(3, 1, 2, 3), sum_ints(0));

    for (size_t i = 0; i < ARRAY_LEN(shapes); i++) {
        const struct shape *s = &shapes[i];
        printf("%-9s npts %d flags %#x area*2 %d pts:", s->name, s->npts, s->flags, twice_area(s));
        for (int k = 0; k < 4; k++) printf(" (%d,%d)", s->pts[k].x, s->pts[k].y);
        putchar('\n');
    }
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) printf("%d ", grid[r][c]);
        putchar('\n');
    }

    int64_t big = INT64_C(-9000000000000000000);
    uint64_t ubig = UINT64_MAX - 5;
    intmax_t im = 1234567890123LL;
    printf("%" PRId64 " %" PRIu64 " %" PRIx64 " %jd %" PRIi64 "\n", big, ubig, ubig, im, (int64_t)-42);
    uint8_t u8 = 250;
    /* 250 + 10 is computed as int and converted back to `uint8_t` modulo 256, giving 4. */
    u8 += 10;
    /* Converting 200 to `int8_t` is implementation-defined; on two's-complement targets it gives
       -56. */
    int8_t s8 = (int8_t)200;
    /* Both operands are promoted to int, so MAX(4, -56) is 4. */
    printf("uint8 wraps to %" PRIu8 ", int8 of 200 is %" PRId8 ", max %d\n", u8, s8, MAX(u8, s8));

    int failures = 0;
    /* Two of the three calls are set up to fail, so the exit status is 0 only when exactly those
       two fail. */
    failures += process("alpha", 0) != 0;
    failures += process("beta", 2) != 0;
    failures += process("gamma", 1) != 0;
    printf("failures %d\n", failures);
    exit(failures == 2 ? 0 : 1);
}
