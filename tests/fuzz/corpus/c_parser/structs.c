/* Structs: nesting, . and ->, assignment, arrays of them, lists, function pointers, qsort. */
#include <stdio.h>
#include <stdlib.h>
struct point { long x, y; };
struct shape { char name[8]; struct point corner; struct shape *next; };
typedef long (*binary)(long, long);
long add(long a, long b) { return a + b; }
long mul(long a, long b) { return a * b; }
/* The sign of the difference sorts the longs ascending, so v prints as -7 -2 0 3 3 5 9. */
int by_value(const void *a, const void *b) { return (int)(*(const long *)a - *(const long *)b); }
int main(void) {
    struct shape s[3];
    for (long i = 0; i < 3; i++) {
        s[i].name[0] = 'a' + (char)i;
        s[i].name[1] = 0;
        s[i].corner.x = i;
        s[i].corner.y = i * i;
        /* Links s[0] to s[1] to s[2]; the last link is NULL, which ends the walk below. */
        s[i].next = i < 2 ? &s[i + 1] : NULL;
    }
    for (struct shape *p = s; p; p = p->next) printf("%s %ld %ld\n", p->name, p->corner.x, p->corner.y);
    /* q is a copy, so setting q.x leaves s[2].corner.x at 2; this prints "9 4 2". */
    struct point q = s[2].corner;
    q.x = 9;
    printf("%ld %ld %ld\n", q.x, q.y, s[2].corner.x);
    binary ops[2] = {add, mul};
    printf("%ld %ld\n", ops[0](3, 4), ops[1](3, 4));
    long v[7] = {5, -2, 9, 0, 3, 3, -7};
    qsort(v, 7, sizeof v[0], by_value);
    for (int i = 0; i < 7; i++) printf("%ld ", v[i]);
    printf("\n");
    /* Returns 2 where a long is 8 bytes, since a point is two longs. */
    return (int)sizeof(struct point) / 8;
}
