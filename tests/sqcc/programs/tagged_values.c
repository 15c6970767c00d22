/* A tagged union with designated initialisers out of order, int16_t arrays
   in a struct returned through recursion, 16-bit wrap-around, goto. */
#include <stdio.h>
#include <stdint.h>
#include <string.h>
enum kind { NUM, STR, PAIR };
typedef union { double num; const char *str; struct { int16_t a, b; } pair; } payload;
typedef struct { enum kind kind; payload v; } value;
/* Designators set entries by index, so table[1] is the PAIR although it is listed last. */
static value table[] = { [0] = { NUM, { .num = 2.5 } }, [2] = { STR, { .str = "two" } }, [1] = { PAIR, { .pair = { -3, 7 } } } };
static void show(value v) {
    switch (v.kind) {
    case NUM: printf("num %g\n", v.v.num); break;
    case STR: printf("str %s\n", v.v.str); break;
    case PAIR: printf("pair %d %d\n", v.v.pair.a, v.v.pair.b); break;
    }
}
typedef struct { int16_t cells[5]; uint32_t sum; } row;
static row make_row(int seed) {
    row r = { .sum = 0 };
    /* Negative cells wrap when added to the uint32_t sum; seed 6 gives 6000 - 3000 - 12000 - 21000
       - 30000 = -60000, stored as 2^32 - 60000. */
    for (int i = 0; i < 5; i++) { r.cells[i] = (int16_t)(seed * 1000 - i * 9000); r.sum += (uint32_t)r.cells[i]; }
    return r;
}
static row best(int n) {
    if (n == 0) return make_row(0);
    row a = make_row(n), b = best(n - 1);
    return a.sum > b.sum ? a : b;
}
int main(void) {
    for (size_t i = 0; i < sizeof table / sizeof table[0]; i++) show(table[i]);
    row r = best(6);
    int16_t *p = r.cells, *end = r.cells + 5;
    while (p < end) printf("%d ", *p++);
    /* end - r.cells is 5, a ptrdiff_t, hence %td. */
    printf("| %u %td\n", r.sum, end - r.cells);
    uint16_t wrap[3] = { 65535, 1, 0 };
    /* 65535 + 1 wraps to 0, and 0 - 1 wraps to 65535 when stored back. */
    wrap[0] += wrap[1];
    wrap[2] -= 1;
    printf("%u %u\n", wrap[0], wrap[2]);
    char text[32];
    memcpy(text, "hello", 6);
    int i = 0;
loop:
    /* Subtracting 32 turns each lowercase ASCII letter into its capital; the loop stops at the
       zero memcpy copied, leaving HELLO and i = 5. */
    if (text[i]) { text[i] -= 32; i++; goto loop; }
    printf("%s %d\n", text, i);
    return 0;
}
