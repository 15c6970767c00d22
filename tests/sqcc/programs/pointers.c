/* Pointers, arrays (also of two dimensions), pointer arithmetic and difference. */
#include <stdio.h>
long sum(long *p, long n) {
    long s = 0;
    /* p + n is one past the end: it may be compared against but is never dereferenced. */
    for (long *q = p; q < p + n; q++) s += *q;
    return s;
}
/* fill writes n characters and then a terminator, so s needs room for n + 1 bytes. */
void fill(char *s, char c, long n) {
    while (n-- > 0) *s++ = c;
    *s = 0;
}
int main(void) {
    long a[5] = {1, 2, 3, 4, 5};
    long grid[3][4];
    for (long i = 0; i < 3; i++)
        for (long j = 0; j < 4; j++) grid[i][j] = i * 10 + j;
    printf("%ld %ld %ld\n", sum(a, 5), grid[2][3], grid[1][2]);
    long *p = &a[4], *q = a;
    /* Pointer difference counts elements, not bytes: 4 here. */
    printf("%ld %ld\n", (long)(p - q), *(q + 2));
    char s[10];
    fill(s, 'x', 3);
    printf("%s %d\n", s, s[1]);
    char *t = s;
    t[1] = 'y';
    printf("%s %c\n", s, *(t + 1));
    /* pp points at p, which points at a[4], so **pp = 50 overwrites a[4]. */
    long **pp = &p;
    **pp = 50;
    printf("%ld\n", a[4]);
    char bytes[4] = {-1, 2, -3, 4};
    printf("%d %d %d %d\n", bytes[0], bytes[1], bytes[2], bytes[3]);
    return 0;
}
