/* Compound literals at file and block scope: arrays, structs, their
   addresses, one in a loop made anew each time. */
#include <stdio.h>
struct point { long x, y; };
static long sum(const long *v, int n) { long s = 0; for (int i = 0; i < n; i++) s += v[i]; return s; }
static struct point *origin = &(struct point){3, 4};
static long norm1(struct point p) { return p.x + p.y; }
int main(void) {
    printf("%ld\n", sum((long[]){1, 2, 3, 4}, 4));
    printf("%ld %ld\n", origin->x, origin->y);
    int total = 0;
    for (int i = 0; i < 3; i++) {
        struct point *p = &(struct point){ .y = i };
        p->x += 10;
        total += p->x + p->y;
    }
    printf("%d %ld\n", total, norm1((struct point){5, 6}));
    char *s = (char[]){"text"};
    s[0] = 'n';
    printf("%s %zu\n", s, sizeof((long[]){1, 2, 3}));
    return 0;
}
