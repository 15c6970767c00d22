/* Arguments are evaluated from the last to the first, as gcc does: the
   order shows wherever arguments are calls with effects, or read a
   variable that a call among the arguments changes. */
#include <stdio.h>
#include <string.h>

static long seq;
long g = 1;

long next(void) { return ++seq; }
long bump(long to) { long old = g; g = to; return old; }
long digits3(long a, long b, long c) { return a * 100 + b * 10 + c; }
long (*pick)(long, long, long) = digits3;

long depth(long n, long a, long b) {
    if (n == 0) return a * 10 + b;
    return depth(n - 1, next(), next()) + a;
}

int main(void) {
    printf("%ld %ld %ld\n", next(), next(), next());
    printf("%ld\n", digits3(next(), next(), next()));
    printf("%ld\n", pick(next() % 10, next() % 10, next() % 10));
    seq = 0;
    printf("%ld\n", depth(2, next(), next()));

    g = 1;
    printf("%ld\n", digits3(g, bump(5), g));
    g = 1;
    printf("%ld\n", digits3(bump(2), g, bump(3)));

    char buf[16] = "";
    strcpy(buf, seq > 100 ? "big" : "small");
    printf("%s %ld %s\n", buf, (long)strlen(buf), strcat(buf, "!"));
    return (int)digits3(next() % 10, next() % 10, g);
}
