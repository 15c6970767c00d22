/* _Static_assert, _Generic, _Alignof, statement expressions, typeof,
   __builtin_expect, flexible array members, array parameters with static
   and bounds, offsetof in constant expressions. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdalign.h>
#include <stddef.h>
_Static_assert(sizeof(char) == 1, "char is a byte");
/* The operand 'c' + 1L has type long after the usual conversions, so it selects "long". */
#define TYPE_NAME(x) _Generic((x), int: "int", long: "long", double: "double", float: "float", char *: "char *", default: "other")
/* The statement expression evaluates each argument once, unlike a plain ternary macro. */
#define MAX(a, b) ({ __typeof__(a) _a = (a); __typeof__(b) _b = (b); _a > _b ? _a : _b; })
struct packet { int length; char data[]; };
int offsets(void);
/* static 1 promises at least one element; the parameter is still a pointer. */
static long sum(int n, long values[static 1]) { long s = 0; for (int i = 0; i < n; i++) s += values[i]; return s; }
/* The array parameter with a bound is adjusted to a pointer, so the caller's n must not exceed the
   array's real length. */
static double mean(int n, const double v[n]) { double s = 0; for (int i = 0; i < n; i++) s += v[i]; return s / n; }
int main(void) {
    _Static_assert(offsetof(struct packet, data) >= sizeof(int), "data after length");
    int i = 3; long l = 4; double d = 1.5; float f = 2.5f; char *s = "x";
    printf("%s %s %s %s %s %s\n", TYPE_NAME(i), TYPE_NAME(l), TYPE_NAME(d), TYPE_NAME(f), TYPE_NAME(s), TYPE_NAME('c' + 1L));
    int big = ({ int t = i * 10; t + 1; });
    printf("%d\n", big);
    long values[] = {1, 2, 3};
    if (__builtin_expect(sum(3, values) == 6, 1)) printf("expected\n");
    double v[] = {1, 2, 4};
    printf("%g %zu\n", mean(3, v), _Alignof(double));
    /* sizeof excludes the flexible member, so 6 bytes are added for "hello" and its terminator. */
    struct packet *p = malloc(sizeof(struct packet) + 6);
    p->length = 5;
    strcpy(p->data, "hello");
    printf("%d %s\n", p->length, p->data);
    int total = 0;
    /* The value of a statement expression is its last expression. The squares 0, 1, 4, 9 are
       capped at 4, giving a total of 9. */
    for (int k = 0; k < 4; k++) total += ({ int sq = k * k; if (sq > 4) sq = 4; sq; });
    printf("%d\n", total);
    return offsets();
}

struct layout { char c; long x; long d[4]; };
/* offsetof yields an integer constant, so it may initialise a static array and, on the next line,
   size a file-scope array. */
static const size_t where[] = { offsetof(struct layout, x), offsetof(struct layout, d[2]) };
char buffer[offsetof(struct layout, d)];
int offsets(void) {
    /* "case" is printed only when d starts at byte 16, as it does where long is 8 bytes with
       8-byte alignment. */
    switch (16) { case offsetof(struct layout, d): printf("case\n"); }
    printf("%zu %zu %zu\n", where[0], where[1], sizeof buffer);
    return 0;
}
