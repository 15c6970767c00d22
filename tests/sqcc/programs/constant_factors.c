/* Multiplying by constants, shifting by constant counts, indexing arrays
   of elements of many sizes, and bytes read and written through pointers:
   results wrap modulo 2^64 like the multiply routine's. */
#include <stdio.h>

struct three { long a, b, c; };
struct five { long v[5]; };
struct big { long v[33]; };
struct three threes[4];
struct five fives[4];
struct big bigs[3];

unsigned long mix;
/* mix is unsigned, so mix * 1000003 + v wraps modulo 2^64, and the order of the notes changes the
   result. */
void note(unsigned long v) { mix = mix * 1000003 + v; }

/* Each constant multiplies on both sides, so both operand orders must produce the same wrapped
   product. */
#define TIMES(k) note(x * k), note(k * x)

int main(void) {
    /* The last entry is LONG_MIN, written as -max - 1. */
    long values[] = {0, 1, -1, 7, -300, 123456789, 0x7fffffffffffffffL, -0x7fffffffffffffffL - 1};
    for (int i = 0; i < 8; i++) {
        long x = values[i];
        TIMES(2); TIMES(3); TIMES(5); TIMES(7); TIMES(10); TIMES(24); TIMES(100);
        TIMES(127); TIMES(200); TIMES(255); TIMES(256); TIMES(257); TIMES(1000); TIMES(4096);
        /* Shift counts include 31 and 62, past 32 bits. */
        note(x << 0), note(x << 1), note(x << 7), note(x << 8), note(x << 9), note(x << 31), note(x << 62);
        printf("%ld %lx\n", x, mix);
    }
    for (long i = 0; i < 4; i++) {
        threes[i].c = i * 3;
        fives[i].v[4] = i * 5;
    }
    /* Index 32 is the last element of the 33-long array, the largest member offset in each struct. */
    for (long i = 0; i < 3; i++) bigs[i].v[32] = i + 40;
    long sum = 0;
    /* Each step adds 3i + 5i = 8i. From i = 3 down, sum goes 24, 184, 1296, 9072. */
    for (long i = 3; i >= 0; i--) sum = sum * 7 + threes[i].c + fives[i].v[4];
    /* Pointer subtraction counts elements, so &threes[3] - &threes[1] is 2. The bigs term is 42 +
       41 = 83. */
    printf("%ld %ld %ld\n", sum, bigs[2].v[32] + bigs[1].v[32], (long)(&threes[3] - &threes[1]));

    char text[40];
    unsigned char bytes[40];
    char *p = text;
    /* For example, i = 5 stores 85 and i = 0 stores -100. */
    for (int i = 0; i < 39; i++) *p++ = (char)(i * 37 - 100);
    /* Converting through unsigned char first gives the byte's 0 to 255 value, so bytes[7] is 159 +
       3 = 162. */
    for (int i = 0; i < 39; i++) bytes[i] = (unsigned char)text[i] + 3;
    long total = 0;
    for (int i = 0; i < 39; i++) total = total * 3 + text[i] + bytes[38 - i];
    printf("%ld %d %d\n", total, text[5], bytes[7]);

    /* pointers stepped inside an access, constant offsets from pointers */
    long w[6] = {10, 20, 30, 40, 50, 60}, *q = w + 3;
    struct five *f = &fives[1];
    char *c = text + 10;
    /* Traced from q at w[3]: 40000, then *--q is w[1] (+2000), *++q is w[2] (+300), then 20 + 50 *
       7 + 20 gives 42690. The steps below then leave w[2] = 35, w[3] = 30 and q at w + 4. */
    long got = *q-- * 1000;
    got += *--q * 100;
    got += *++q * 10;
    got += q[-1] + *(q + 2) * 7 + *(q - 1);
    *q++ += 5;
    *q++ -= w[0];
    *c++ += 1;
    *--c -= 2;
    f->v[3] = 77;
    (f + 1)->v[2] = f->v[3] + 1;
    /* r[1] is f->v[3], so fives[1].v[3] becomes 80; *r is fives[1].v[2], which is still zero. */
    long *r = &f->v[2];
    r[1] += 3;
    char neg = -56, copied[5] = "abcd";
    unsigned char high = 200, ucopied[3] = "xy";
    copied[1] = neg;
    copied[2] = text[3];
    /* An assignment's value is the stored char, so copied[4] is -56 and copied[3] is -55. */
    copied[3] = (copied[4] = copied[1]) + 1;
    ucopied[1] = high;
    /* Read back through unsigned char, ucopied[2] is 200, unlike copied[1]'s -56. */
    ucopied[2] = ucopied[1];
    neg = copied[2];
    printf("%d %d %d %d %d %d %d %d %d\n", copied[0], copied[1], copied[2], copied[3], copied[4], ucopied[0],
           ucopied[1], ucopied[2], neg);
    printf("%ld %ld %ld %ld %d %ld %ld %ld\n", got, w[2], w[3], q - w, text[10], fives[1].v[3], fives[2].v[2], *r);
    return (int)(mix % 256);
}
