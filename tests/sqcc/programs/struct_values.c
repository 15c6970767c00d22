/* Structs and unions passed and returned by value: nested calls, recursion,
   a call through a pointer, struct values in ?:. */
#include <stdio.h>
#include <string.h>
struct point { long x, y; };
struct big { char name[20]; double weight; int counts[5]; };
typedef union { long i; double d; } number;
static struct point add(struct point a, struct point b) { struct point r = { a.x + b.x, a.y + b.y }; return r; }
/* p is the caller's value copied in, so scaling it in place changes nothing outside. */
static struct point scale(struct point p, long k) { p.x *= k; p.y *= k; return p; }
static struct big make(const char *name, double w) {
    struct big b;
    memset(&b, 0, sizeof b);
    strcpy(b.name, name);
    b.weight = w;
    for (int i = 0; i < 5; i++) b.counts[i] = i * i;
    return b;
}
/* Zeroing weight touches only the copy; with make's counts 0, 1, 4, 9, 16 the gadget totals 2.5 +
   30 = 32.5, and g.weight still prints 2.5. */
static double total(struct big b) { double t = b.weight; for (int i = 0; i < 5; i++) t += b.counts[i]; b.weight = 0; return t; }
/* Halving twice through union values gives 9 / 2 / 2 = 2.25. */
static number half(number n) { number r; r.d = n.d / 2; return r; }
/* Each level adds n to x and subtracts it from y, so sum_to(10) gives 55 and -55. */
static struct point sum_to(int n) { if (n == 0) return (struct point){0, 0}; struct point p = sum_to(n - 1); p.x += n; p.y -= n; return p; }
int main(void) {
    struct point a = {1, 2}, b = {10, 20};
    struct point c = add(a, b);
    printf("%ld %ld\n", c.x, c.y);
    /* Worked: x is (1 + 10) + 30 = 41, and y is (2 + 2) * 5 = 20. */
    printf("%ld %ld\n", add(add(a, b), scale(b, 3)).x, scale(add(a, a), 5).y);
    struct big g = make("gadget", 2.5);
    printf("%s %.1f %d %.1f %.1f\n", g.name, g.weight, g.counts[4], total(g), g.weight);
    number n; n.d = 9;
    printf("%g\n", half(half(n)).d);
    struct point q = 1 ? a : b;
    printf("%ld %ld\n", q.x, (0 ? a : b).y);
    struct point s = sum_to(10);
    printf("%ld %ld\n", s.x, s.y);
    struct point (*fp)(struct point, long) = scale;
    printf("%ld\n", fp(b, 2).x);
    return 0;
}
