/* Bit-fields: signed and unsigned, wrap-around on assignment and
   increments, a zero width closing the word, in unions, initialised by
   position and by designator, through a pointer. */
#include <stdio.h>
struct flags { unsigned ready : 1; unsigned mode : 3; int delta : 5; unsigned : 0; unsigned long wide : 40; _Bool on : 1; };
union reg { struct { unsigned lo : 4, hi : 4; } nib; unsigned char byte; };
struct flags g = { 1, 5, -3, 123456789012, 1 };
struct flags table[] = { { .mode = 7, .delta = 15 }, { 0, 2, -16 } };
int main(void) {
    struct flags f = { 0 };
    f.mode = 9;      /* wraps to 1 */
    f.delta = -20;   /* wraps to 12 */
    f.ready = 1;
    f.wide = (1UL << 40) + 7;
    printf("%u %u %d %lu %d\n", f.ready, f.mode, f.delta, f.wide, f.on);
    printf("%u %u %d %lu %d\n", g.ready, g.mode, g.delta, g.wide, g.on);
    printf("%u %d %u %d\n", table[0].mode, table[0].delta, table[1].mode, table[1].delta);
    f.mode++; f.delta += 3; f.mode *= 3;
    printf("%u %d\n", f.mode, f.delta);
    struct flags *p = &f;
    p->delta = p->delta - 30;
    p->on = 5;
    printf("%d %d %u\n", p->delta, p->on, p->ready);
    for (p->mode = 0; p->mode < 5; p->mode++) printf("%u", p->mode);
    printf("\n");
    return 0;
}
