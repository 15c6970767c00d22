/* Recursion 10,000 frames deep, mutual recursion, locals whose address is taken. */
#include <stdio.h>
/* Each call adds one frame, so `depth(10000)` builds 10000 nested frames before unwinding. */
long depth(long n) { return n == 0 ? 0 : 1 + depth(n - 1); }
long fib(long n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int is_odd(long n);
/* The two functions alternate down to zero, one frame per step, so `n` must not be negative. */
int is_even(long n) { return n == 0 ? 1 : is_odd(n - 1); }
int is_odd(long n) { return n == 0 ? 0 : is_even(n - 1); }
void bump(long *p) { (*p)++; }
/* Each frame passes its own `local`'s address to `bump` and adds 'b' from `text`. nested(n) = (n +
   1) + 'b' + nested(n - 1). */
long nested(long n) {
    long local = n;
    char text[4] = "ab";
    bump(&local);
    if (n > 0) local += nested(n - 1);
    return local + text[1];
}
/* With arguments 1 to 8 this is the sum of squares, 204. */
long eight(long a, long b, long c, long d, long e, long f, long g, long h) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}
int main(void) {
    printf("%ld %ld\n", depth(10000), fib(15));
    printf("%d %d\n", is_even(100), is_odd(7));
    printf("%ld %ld\n", nested(5), eight(1, 2, 3, 4, 5, 6, 7, 8));
    return 0;
}
