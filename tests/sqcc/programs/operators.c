/* Arithmetic edges of 64-bit values (long: the same width on both machines). */
#include <stdio.h>
int main(void) {
    /* Writing the minimum as -big - 1 avoids negating a literal that would not fit. */
    long a = 7, b = -3, big = 0x7fffffffffffffffL, small = -big - 1;
    unsigned long u = 0xfffffffffffffff0UL;
    /* Division truncates toward zero: 7/-3 is -2 with remainder 1, and -7/2 is -3 with remainder
       -1. */
    printf("%ld %ld %ld %ld\n", a / b, a % b, -a / 2, -a % 2);
    printf("%ld %ld %ld\n", a * b, big, small);
    printf("%ld %ld\n", big > small, small < 0);
    printf("%lu %lu %lu\n", u / 3, u % 7, u >> 4);
    printf("%lu %lu\n", u / 0x8000000000000001UL, u / 16);
    printf("%ld %ld %ld\n", b >> 1, b << 3, (long)(u > 5));
    printf("%ld %ld %ld %ld\n", a & b, a | b, a ^ b, ~a);
    printf("%lx %lX\n", u ^ 0x123456789abcdefUL, u & 0xff00ff00ff00ff0UL);
    char c = (char)200;
    unsigned char uc = (unsigned char)-1;
    signed char sc = -5;
    printf("%d %d %d %d\n", c, uc, (char)(c + 100), (unsigned char)sc);
    printf("%d %d %d\n", a < b, u < 5, -1 < (long)u);
    long x = 5;
    /* x goes 8, 16, 15, 60, 30, 10, then 3. */
    x += 3; x *= 2; x -= 1; x <<= 2; x >>= 1; x /= 3; x %= 7;
    printf("%ld\n", x);
    /* y takes 3 before x becomes 4; z takes 5 after the pre-increment, leaving x at 5. */
    long y = x++;
    long z = ++x;
    printf("%ld %ld %ld\n", x, y, z);
    c = 127;
    c++;
    printf("%d\n", c);
    return a > 5 && b < 0 ? 9 : 1;
}
