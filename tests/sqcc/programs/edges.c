/* Shifts by variable counts, unsigned division of large values, byte
   arithmetic, and names that the compiler also gives its own words. */
#include <stdio.h>
long own_names(long s, long u, long ra, long fp) {
    long v = s + u, bw = ra - fp, t1 = v * 2;
    char c = (char)(v + bw + t1);
    return c;
}
int main(void) {
    unsigned long big = 0xfedcba9876543210UL, d = 0x123456789UL;
    long s = -0x123456789abcdefL;
    for (long n = 0; n < 64; n += 9) printf("%lx %lx %lx\n", big >> n, (unsigned long)(s >> n), big << n);
    printf("%lu %lu %lu %lu\n", big / d, big % d, big / 3, big / 0x8000000000000000UL);
    printf("%ld %ld %ld %ld\n", s / 1000, s % 1000, s / -7, s % -7);
    printf("%lx %ld\n", big * d, s * 12345);
    char c = 'A';
    c += 200;
    unsigned char u = 10;
    u -= 20;
    printf("%d %d %d\n", c, u, (signed char)u);
    printf("%ld\n", own_names(100, 27, 9, 4));
    return 0;
}
