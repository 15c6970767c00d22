/* File-scope statics of the same names as other.c's: each file sees its own. */
#include <stdio.h>

static long count = 10;
static long helper(long step) {
    static long calls;
    calls++;
    count += step;
    return calls;
}

long shared(long step);      /* other.c's, which calls other.c's helper */
long other_count(void);
long helper_twin(long v);    /* an external name like other.c's static */

static long bump_through_extern(void) {
    extern long count;       /* this file's static count */
    return ++count;
}

int main(void) {
    long calls = helper(1);
    calls = helper(2);
    printf("main: count %ld after %ld calls\n", count, calls);
    long second = shared(5);
    printf("other: %ld, then count %ld\n", second, other_count());
    printf("twin: %ld\n", helper_twin(3));
    printf("extern: %ld\n", bump_through_extern());
    printf("main: count still %ld\n", count);
    return (int)(count + other_count()) % 256;
}
