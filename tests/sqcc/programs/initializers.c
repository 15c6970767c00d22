/* Brace elision, designators (nested, out of order, overriding) and unions,
   for globals and locals. */
#include <stdio.h>
#include <string.h>
typedef struct { long c[4]; long b, e, k; } PT;
/* Without braces, the 14 values fill two PTs of seven longs each, in the order c[0..3], b, e, k. */
PT cases[] = { 1, 2, 3, 4, 5, 6, 7,  8, 9, 10, 11, 12, 13, 14 };
struct point { long x, y; };
struct line { struct point a, b; char name[8]; };
/* Element 0 comes from its designator. The trailing braced list follows it and so initialises all
   of lines[1], replacing the earlier b.y = 5 and "one", which leaves {7, 8}, {9, 0}, "two". */
struct line lines[] = { [1].b.y = 5, [1].name = "one", [0] = { .b = { 3, 4 }, .a.x = 1 }, { {7, 8}, {9}, "two" } };
/* 21 follows [2] into index 3. The highest index, 5, gives 6 elements: 1, 0, 20, 21, 0, 50. */
long sparse[] = { [5] = 50, [2] = 20, 21, [0] = 1 };
union value { long i; char bytes[8]; struct point p; };
union value g = { .p = { 2, 3 } };
/* Without a designator the first member, i, is initialised, to 258. */
union value h = { 258 };
/* The union is anonymous, so .number and .text name its members directly. */
struct tagged { int kind; union { long number; const char *text; }; } items[] = { {1, {.number = 42}}, {2, .text = "hi"} };
/* [3] forces four rows, leaving words[2] empty; sizeof words is 24. */
char words[][6] = { "ab", "cde", [3] = "f" };
/* A scalar initialiser may be enclosed in braces. */
int scalar = { 7 };
static const char *const one_word[] = { "###" };
char braced[] = { "braced" };
int main(void) {
    printf("%zu %zu\n", sizeof cases / sizeof cases[0], sizeof sparse / sizeof sparse[0]);
    for (int i = 0; i < 2; i++) printf("%ld %ld %ld %ld %ld\n", cases[i].c[0], cases[i].c[3], cases[i].b, cases[i].e, cases[i].k);
    for (int i = 0; i < 2; i++) printf("%ld %ld %ld %ld %s\n", lines[i].a.x, lines[i].a.y, lines[i].b.x, lines[i].b.y, lines[i].name);
    for (int i = 0; i < 6; i++) printf("%ld ", sparse[i]);
    printf("\n%zu %ld %ld %ld %d\n", sizeof(union value), g.p.x, g.p.y, g.i, h.i);
    printf("%ld %s %zu\n", items[0].number, items[1].text, sizeof items[0]);
    printf("%s %s %s %s %zu %d\n", words[0], words[1], words[2], words[3], sizeof words, scalar);
    printf("%s %zu %s %zu\n", one_word[0], sizeof one_word / sizeof one_word[0], braced, sizeof braced);
    PT local[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    /* After .a, the next member is b, so 9 goes to b.x; a.x stays zero. */
    struct line l = { .name = "loc", .a = { .y = 2 }, 9 };
    union value u = { .bytes = "xyz" };
    /* 8 follows [7] into arr[8]. */
    long arr[10] = { [3] = 3, [7] = 7, 8 };
    printf("%zu %ld %ld\n", sizeof local / sizeof local[0], local[1].c[0], local[1].k);
    printf("%ld %ld %ld %s %s\n", l.a.y, l.b.x, l.a.x, l.name, u.bytes);
    for (int i = 0; i < 10; i++) printf("%ld ", arr[i]);
    union value v; v.i = 0x4142434445464748; printf("\n%ld\n", (long)sizeof(v));
    /* The whole union is copied, so changing w.bytes[1] leaves v alone and v.i == w.i prints 0. */
    union value w = v; w.bytes[1] = 'Z'; printf("%c %ld\n", w.bytes[1], v.i == w.i);
    return 0;
}
