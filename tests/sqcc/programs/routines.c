/* The runtime's multiply, divide, remainder and bitwise routines on
   operands of every size and sign: small ones (whose leading zero bytes
   are skipped), large ones, the extremes. */
#include <limits.h>
#include <stdio.h>

static long values[] = {0, 1, -1, 2, 3, 7, -7, 10, 255, 256, -256, 1000, 65535, 0x123456789L, -0x123456789L,
                        0xffffffffffffffL, 0x100000000000000L, 0x7f00000000000001L, LONG_MAX, LONG_MIN + 1, LONG_MIN};
#define COUNT (int)(sizeof values / sizeof values[0])

unsigned long mix;
void note(unsigned long v) { mix = mix * 1000003 + v; }

int main(void) {
    for (int i = 0; i < COUNT; i++) {
        long a = values[i];
        unsigned long ua = (unsigned long)a;
        for (int j = 0; j < COUNT; j++) {
            long b = values[j];
            unsigned long ub = (unsigned long)b;
            note(a * b);
            note(ua * ub);
            note(a & b), note(a | b), note(a ^ b);
            if (b != 0 && !(a == LONG_MIN && b == -1)) note(a / b), note(a % b);
            if (ub != 0) note(ua / ub), note(ua % ub);
        }
        printf("%ld %lx\n", a, mix);
    }
    long digits = 0;
    for (long n = 9876543210L; n; n /= 10) digits = digits * 10 + n % 10;
    printf("%ld %ld %ld\n", digits, 1000003L * 999983L, (0x5555L & 0x0ff0L) | (0x1234L ^ 0x4321L));
    return (int)(mix & 127);
}
