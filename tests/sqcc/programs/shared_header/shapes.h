/* Types shared by two files: an untagged typedef, a tagged struct that
   holds it and points to its own kind, and a struct only shapes.c sees
   inside. */
#ifndef SHAPES_H
#define SHAPES_H
typedef struct {
    long x, y;
} point;

struct box {
    point corner;
    long size;
    struct box *inner;
};

struct counter;

void shift(point *p, long dx, long dy);
long box_area(const struct box *b);
struct counter *counter_new(long start);
long counter_next(struct counter *c);
extern struct box outer_box;
extern point origin;
#endif
