/* Variable-length arrays: sizeof, in a recursive function, a parameter's
   bound, and one made in each round of a loop that continues early (its
   stack comes back each time). */
#include <stdio.h>
#include <string.h>
static double mean(int n, const double v[n]) { double s = 0; for (int i = 0; i < n; i++) s += v[i]; return s / n; }
static long fill_and_sum(int n) {
    long a[n];
    for (int i = 0; i < n; i++) a[i] = i * i;
    long s = 0;
    for (int i = 0; i < n; i++) s += a[i];
    return s + (long)(sizeof a / sizeof a[0]);
}
static int depth(int n) {
    char buf[n + 1];
    memset(buf, 'x', (size_t)n);
    buf[n] = 0;
    if (n == 0) return 0;
    int inner = depth(n - 1);
    return inner + (int)strlen(buf);
}
int main(void) {
    printf("%ld %ld\n", fill_and_sum(10), fill_and_sum(1));
    int n = 5;
    double v[n];
    for (int i = 0; i < n; i++) v[i] = i + 0.5;
    printf("%g %zu\n", mean(n, v), sizeof v);
    long total = 0;
    for (int round = 0; round < 10000; round++) {
        int width = round % 7 + 1;
        short cells[width];
        for (int k = 0; k < width; k++) cells[k] = (short)(k + round);
        if (round % 3 == 0) continue;
        total += cells[width - 1];
    }
    printf("%ld %d\n", total, depth(20));
    return 0;
}
