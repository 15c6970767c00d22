/* Library calls that expressions make themselves (bit-fields, floating
   point) beside a return value being made; NULL in static initialisers;
   an old-style float parameter; __func__; _Thread_local; the bit builtins. */
#include <stddef.h>
#include <stdio.h>
struct h { unsigned a : 3; unsigned len : 12; };
unsigned long f(struct h *p) { return 8u + p->len; }
unsigned long g(struct h *p, struct h *q) { return p->len + q->a; }
long k(double d, long x) { return x + (long)d; }
long c(double d, long x) { return x + (d < 1.0); }
static int *p = NULL;
static const char *names[] = { "a", NULL, "c" };
static void (*fp)(void) = NULL;
static _Thread_local int counter;
double half();
double half(x) float x; { return x / 2; }
static int null_and_names(void) {
    static int *sl = NULL;
    counter++;
    printf("%d %d %d %d %s %g %s %d\n", p == NULL, names[1] == NULL, fp == NULL, sl == NULL, names[2], half(7.0), __func__, counter);
    return 0;
}
static int builtins(void) {
    unsigned x = 0xF0F0u; unsigned long y = 0x8000000000000001UL;
    printf("%d %d %d %d %d %d\n", __builtin_popcount(x), __builtin_popcount(-1), __builtin_ctz(x), __builtin_clz(x), __builtin_clzl(y), __builtin_popcountll(y));
    printf("%x %lx %d\n", __builtin_bswap32(0x12345678u), __builtin_bswap64(0x0102030405060708UL), __builtin_parity(7));
    return 0;
}
int main(void) {
    null_and_names();
    builtins();
    struct h s = { 5, 373 };
    printf("%lu %lu %ld %ld\n", f(&s), g(&s, &s), k(2.5, 40), c(0.5, 7));
    return 0;
}
