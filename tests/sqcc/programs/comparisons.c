/* Signed comparisons between variables and against constants across the
   whole range, loops of every form, and updates made in place. */
#include <limits.h>
#include <stdio.h>

static long values[] = {LONG_MIN, LONG_MIN + 1, -1000, -2, -1, 0, 1, 2, 1000, LONG_MAX - 1, LONG_MAX};
#define COUNT (long)(sizeof values / sizeof values[0])

long checksum;

void note(long bit) { checksum = checksum * 3 + bit; }

int main(void) {
    for (long i = 0; i < COUNT; i++) {
        long x = values[i];
        for (long j = 0; j < COUNT; j++) {
            long y = values[j];
            note(x < y);
            note(x <= y);
            note(x > y);
            note(x >= y);
            note(x == y);
            note(x != y);
        }
        note(x < 0), note(x <= 0), note(x > 0), note(x >= 0);
        note(x < 2), note(x <= 2), note(x > 2), note(x >= 2);
        note(x < -2), note(x <= -2), note(x > -2), note(x >= -2);
        note(x < LONG_MAX), note(x <= LONG_MAX), note(x > LONG_MIN), note(x >= LONG_MIN);
        note(x <= LONG_MIN), note(x >= LONG_MAX), note(x < LONG_MIN + 1), note(x > LONG_MAX - 1);
        note(5 < x), note(-5 <= x), note(LONG_MIN < x), note(LONG_MIN <= x), note(LONG_MAX > x);
        printf("%ld %ld\n", x, checksum);
    }

    /* while, do, for without a condition, continue and break */
    long n = 0, sum = 0;
    while (n < 10) {
        n++;
        if (n == 3) continue;
        sum += n;
    }
    do sum -= 2; while (sum > 40);
    for (;;) {
        if (++n > 15) break;
        sum += n;
    }
    for (long k = 10; k; k -= 3) {
        if (k < 0) break;
        sum += k;
    }
    printf("loops %ld %ld\n", n, sum);

    /* in place: words, globals, through pointers, pointer steps */
    long a[4] = {1, 2, 3, 4}, *p = a;
    static long g = 7;
    char text[] = "abc", *t = text;
    *p += 10, p[1] -= 20, *(p + 2) += *p, g -= a[1], g += g;
    p++, p += 2, p -= 1;
    t++;
    *t += 1;
    long before = g++, after = ++g, back = (g -= 5), into = (*p += 100);
    printf("%ld %ld %ld %ld %ld %ld %ld %ld %s %ld %ld %ld %ld\n", a[0], a[1], a[2], a[3], g, p - a, *p, before,
           text, after, back, into, checksum % 1000);
    return (int)(checksum & 63);
}
