/* Calls through function pointers into recursive functions, structs in a recursive frame, limits. */
#include <stdio.h>
#include <limits.h>
#include <string.h>
struct v { long a; char tag[5]; };
typedef long (*fn)(long);
/* down recurses through this pointer, so it must be set before down is called. */
fn self;
long down(long n) { return n <= 0 ? 0 : n + self(n - 1); }
long frame(long n, struct v *out) {
    struct v local;
    local.a = n;
    strcpy(local.tag, n % 2 ? "odd" : "even");
    /* Each frame's local survives the deeper calls; out receives the n == 3 frame's copy, a = 3
       with "odd". */
    if (n > 0) frame(n - 1, out);
    if (n == 3) *out = local;
    return local.a;
}
long apply(fn f, long x) { return f(x); }
long twice(long x) { return 2 * x; }
int main(void) {
    self = down;
    struct v r;
    /* frame returns its own local.a, here 6. */
    long k = frame(6, &r);
    printf("%ld %ld %ld %s\n", down(100), k, r.a, r.tag);
    printf("%ld %ld %lu\n", LONG_MIN, LONG_MAX, ULONG_MAX);
    /* apply(down, 4) gives 10, and down(100) gives 5050. */
    printf("%ld %ld\n", apply(twice, 21), apply(down, 4));
    char word[6] = "hey";
    struct v copy = r;
    copy.tag[0] = 'X';
    /* copy is a separate struct, so changing its tag leaves r.tag as "odd". */
    printf("%s %s %s %d\n", word, copy.tag, r.tag, (int)sizeof(struct v));
    return 0;
}
