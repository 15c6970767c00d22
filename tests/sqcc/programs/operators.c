#include <stdio.h>
int main(void) {
    long a = 7, b = -3, big = 0x7fffffffffffffffL;
    unsigned long u = 0xfffffffffffffff0UL;
    printf("%ld %ld %ld %ld\n", a / b, a % b, -a / 2, -a % 2);
    printf("%ld %ld %ld\n", a * b, big + 1 < 0, (big + 1) / -1 < 0);
    printf("%lu %lu %lu\n", u / 3, u % 7, u >> 4);
    printf("%ld %ld %ld\n", b >> 1, b << 3, (long)(u > 5));
    printf("%ld %ld %ld %ld\n", a & b, a | b, a ^ b, ~a);
    char c = (char)200;
    unsigned char uc = (unsigned char)-1;
    printf("%d %d %d\n", c, uc, (char)(c + 100));
    printf("%d %d %d\n", a < b, u < 5, -1 < (long)u);
    long x = 5;
    x += 3; x *= 2; x -= 1; x <<= 2; x >>= 1; x /= 3; x %= 7;
    printf("%ld %ld %ld\n", x, x++, ++x);
    return a > 5 && b < 0 ? 9 : 1;
}
