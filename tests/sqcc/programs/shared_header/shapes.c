/*
 * Defines the shared globals and functions: box_area adds each box's size squared down the inner
 * chain, giving 49 + 9 = 58 for outer_box, and struct counter is complete only here, stepping by
 * 3.
 */
#include <stdlib.h>

#include "shapes.h"

struct counter {
    long value, step;
};

struct box inner_box = {{1, 2}, 3, 0};
struct box outer_box = {{10, 20}, 7, &inner_box};
point origin = {0, 0};

void shift(point *p, long dx, long dy) {
    p->x += dx;
    p->y += dy;
}

long box_area(const struct box *b) { return b->size * b->size + (b->inner ? box_area(b->inner) : 0); }

struct counter *counter_new(long start) {
    struct counter *c = malloc(sizeof *c);
    c->value = start;
    c->step = 3;
    return c;
}

long counter_next(struct counter *c) { return c->value += c->step; }
