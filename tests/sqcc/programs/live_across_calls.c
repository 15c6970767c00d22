/* Values that recursive calls must leave intact: locals and loop counters
   live across calls in loops, partial results of expressions, a switch
   value, a frame pointer, calls through pointers that come back, and a
   recursive variadic function. */
#include <stdarg.h>
#include <stdio.h>

long walk(long n) {
    long total = 0, squares = 0;
    for (long i = 0; i < n; i++) {
        total += walk(i) * 2 + i;
        squares += i * i;
    }
    return total + squares;
}

long mixed(long n) {
    if (n <= 0) return 1;
    long a = n * 3;
    return a - mixed(n - 1) * (n + mixed(n - 2)) % 1000 + (n > 2 ? mixed(n - 3) : a);
}

long choose(long n) {
    switch (n % 4) {
    case 0: return n ? choose(n - 1) + 1 : 0;
    case 1: return choose(n - 1) * 2 % 1000;
    case 2: {
        long keep = n;
        long r = choose(n - 1);
        return r + keep;
    }
    default: return choose(n - 1) - choose(n - 2) % 7;
    }
}

long framed(long n) {
    long digits[3] = {n, n * 2, n * 3};
    long *p = &digits[1];
    if (n > 0) *p += framed(n - 1);
    return digits[0] + *p + digits[2];
}

long (*through)(long);
long bounce(long n) { return n <= 0 ? 7 : n + through(n - 1) * 3 % 101; }

long add_all(long count, ...) {
    va_list ap;
    va_start(ap, count);
    long first = count ? va_arg(ap, long) : 0;
    long second = count > 1 ? va_arg(ap, long) : 0;
    va_end(ap);
    if (count <= 1) return first;
    return first + add_all(count - 1, second, first) * 2;
}

long twice(long v) { return v + v; }
long g_value = 3;
long bump_global(void) { return g_value += 4; }

/* results made straight in a local or in the return word */
long into_words(long x) {
    long y = twice(x) + 1;
    x = x + twice(y);
    x = twice(x) + x;
    y = y - twice(2) + x;
    x = y > 50 ? twice(y) - x : x + y;
    long z = bump_global();
    z = bump_global() + z;
    z = z - g_value + twice(z);
    return x < 0 ? -x : x + y + z + (y ? twice(z) : 0);
}

int main(void) {
    through = bounce;
    long w1 = into_words(3), w2 = into_words(-40), w3 = into_words(0);
    printf("%ld %ld %ld\n", w1, w2, w3);
    printf("%ld %ld %ld\n", walk(8), mixed(12), choose(20));
    printf("%ld %ld %ld\n", framed(6), bounce(9), add_all(2, 5L, 9L));
    return (int)(walk(5) % 100);
}
