/* Signed comparisons between variables and against constants across the
   whole range, loops of every form, and updates made in place. */
#include <limits.h>
#include <stdio.h>

/* Eleven values from both ends of long's range and around zero, so neighbouring entries test
   off-by-one boundaries; COUNT derives the element count from the array, so adding a value needs
   no other edit. */
static long values[] = {LONG_MIN, LONG_MIN + 1, -1000, -2, -1, 0, 1, 2, 1000, LONG_MAX - 1, LONG_MAX};
#define COUNT (long)(sizeof values / sizeof values[0])

long checksum;

/* Folds each 0 or 1 result into a running number by multiplying by 3, so the order of the notes
   matters: from 0, noting 1 then 0 gives 1 and then 3, while 0 then 1 gives 0 and then 1. */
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
        /* The comma operator evaluates these calls left to right, so the checksum order is as
           fixed as with separate statements. */
        note(x < 0), note(x <= 0), note(x > 0), note(x >= 0);
        note(x < 2), note(x <= 2), note(x > 2), note(x >= 2);
        note(x < -2), note(x <= -2), note(x > -2), note(x >= -2);
        /* Against the limits themselves, x < LONG_MAX is false only for LONG_MAX, and x >=
           LONG_MIN holds for every value. */
        note(x < LONG_MAX), note(x <= LONG_MAX), note(x > LONG_MIN), note(x >= LONG_MIN);
        note(x <= LONG_MIN), note(x >= LONG_MAX), note(x < LONG_MIN + 1), note(x > LONG_MAX - 1);
        /* The constant is the left operand here, which reverses each comparison's direction
           relative to the lines above. */
        note(5 < x), note(-5 <= x), note(LONG_MIN < x), note(LONG_MIN <= x), note(LONG_MAX > x);
        /* Printing after each outer value ties a mismatch to the first row that diverged. */
        printf("%ld %ld\n", x, checksum);
    }

    /* unsigned: small, zero, above 2^63 */
    static unsigned long uvalues[] = {0, 1, 2, 1000, 0x7fffffffffffffffUL, 0x8000000000000000UL, 0xfffffffffffffffeUL,
                                      0xffffffffffffffffUL};
    /* The bound 8 is written out and must match the eight entries of uvalues. */
    for (int i = 0; i < 8; i++) {
        unsigned long x = uvalues[i];
        for (int j = 0; j < 8; j++) {
            unsigned long y = uvalues[j];
            note(x < y), note(x <= y), note(x > y), note(x >= y);
        }
        /* Only the last two entries exceed 0x8000000000000000UL, and both would read as negative
           under a signed comparison, which gives the opposite answer. */
        note(x < 5), note(x <= 0), note(x > 0x8000000000000000UL), note(x >= 1), note(3 < x), note(0 >= x);
        printf("%lu %ld\n", x, checksum);
    }

    /* a switch on values of both signs and far apart */
    long picked = 0;
    for (long i = -3; i < 12; i++) {
        /* For i from -3 to 9, i * 1000 - 2000 runs from -5000 to 7000; i = 10 and 11 map to
           LONG_MIN and LONG_MAX, so the cases lie far apart. */
        long v = i == 10 ? LONG_MIN : i == 11 ? LONG_MAX : i * 1000 - 2000;
        switch (v) {
        /* There is no break, so -2000 falls into LONG_MAX's case and adds 11; LONG_MIN likewise
           falls into case 0 and adds 11000. */
        case -2000: picked += 1;
        case LONG_MAX: picked += 10; break;
        case 3000: picked += 100; break;
        case LONG_MIN: picked += 1000;
        case 0: picked += 10000; break;
        case -5000: picked += 100000; break;
        default: picked += 1000000;
        }
    }
    /* Traced: nine values reach default, and the total is 9000000 + 100000 + 11 + 10000 + 100 +
       11000 + 10 = 9121121. */
    printf("switch %ld\n", picked);

    /* while, do, for without a condition, continue and break */
    long n = 0, sum = 0;
    /* n = 3 is skipped, so the loop ends with n = 10 and sum = 55 - 3 = 52. */
    while (n < 10) {
        n++;
        if (n == 3) continue;
        sum += n;
    }
    /* The body runs before the test: 52 drops by 2 six times and stops at 40. */
    do sum -= 2; while (sum > 40);
    for (;;) {
        /* The pre-increment in the test adds n = 11 to 15 (65, so sum is 105) and breaks once n
           reaches 16. */
        if (++n > 15) break;
        sum += n;
    }
    /* k takes 10, 7, 4, 1 and then -2. Since k never equals 0, the k < 0 break ends the loop. It
       adds 22, so the loop line prints 16 127. */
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
    /* The net step is 1 + 2 - 1, leaving p at a + 2. */
    p++, p += 2, p -= 1;
    /* t points at 'b', so the next line turns text into "acc". */
    t++;
    *t += 1;
    /* The initialisers run in order: before = 50, after = 52, back = 47, and into = a[2] + 100 =
       114. */
    long before = g++, after = ++g, back = (g -= 5), into = (*p += 100);
    printf("%ld %ld %ld %ld %ld %ld %ld %ld %s %ld %ld %ld %ld\n", a[0], a[1], a[2], a[3], g, p - a, *p, before,
           text, after, back, into, checksum % 1000);
    /* Masking with 63 keeps six bits, so the exit status is between 0 and 63. */
    return (int)(checksum & 63);
}
