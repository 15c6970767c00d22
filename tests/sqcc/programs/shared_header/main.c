/* Uses shapes.c's functions and globals through the header they share. */
#include <stdio.h>

#include "shapes.h"

int main(void) {
    /* p is a copy, so shifting it leaves origin unchanged. */
    point p = origin;
    shift(&p, 4, -2);
    shift(&outer_box.corner, 1, 1);
    /* inner points to inner_box, so this moves inner_box's corner from 1 2 to 0 1. */
    shift(&outer_box.inner->corner, -1, -1);
    struct counter *c = counter_new(5);
    /* Starting at 5 with steps of 3, the counter yields 8, then 11. */
    long first = counter_next(c);
    long second = counter_next(c);
    printf("%ld %ld | %ld %ld | %ld %ld | %ld | %ld %ld\n", p.x, p.y, outer_box.corner.x, outer_box.corner.y,
           outer_box.inner->corner.x, outer_box.inner->corner.y, box_area(&outer_box), first, second);
    return (int)(sizeof(struct box) + sizeof(point));
}
