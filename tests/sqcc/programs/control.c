/* switch with fall-through, loops with break and continue, ?:, short circuits. */
#include <stdio.h>
long calls;
/* Counts each call, so the printed total shows which operands the short circuits evaluated. */
long touch(long v) { calls++; return v; }
const char *name(long n) {
    switch (n) {
    case 0: return "zero";
    case 1:
    case 2: return "small";
    default: return "big";
    /* A case label after default still matches -1; default is taken only when no label matches. */
    case -1: return "negative";
    }
}
int main(void) {
    long total = 0;
    for (long i = 0; i < 10; i++) {
        if (i == 3) continue;
        if (i == 8) break;
        switch (i % 3) {
        /* Case 0 falls into case 1. Values 0, 6 and 7 pass the checks before the switch: 0 and 6
           add 11 each and 7 adds 10, while 1, 4, 2 and 5 give 10 + 10 + 100 + 100, so the total is
           252. */
        case 0: total += 1;
        case 1: total += 10; break;
        default: total += 100;
        }
    }
    long k = 0;
    /* k goes 2, 4, 6, 8; the while loop then lifts it to 13. */
    do k += 2; while (k < 7);
    while (1) { if (++k > 12) break; }
    printf("%ld %ld %s %s %s %s\n", total, k, name(0), name(2), name(7), name(-1));
    /* touch(0) is false, so touch(1) is skipped: r = 0. The next line adds 1 without calling
       touch(2), so calls ends at 2. */
    long r = touch(0) && touch(1);
    r += touch(1) || touch(2);
    printf("%ld %ld\n", r, calls);
    return r ? 0 : 1;
}
