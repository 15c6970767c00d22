/* float and double: constants, arithmetic, comparisons (NaN among them),
   conversions, compound assignment and increments, globals and struct
   members, printf. */
#include <stdio.h>
static double scale = 2.5;
float fg = 1.25f;
double table[] = { 1.0, -2.5, 1e300, 3.0 / 4, (double)7 };
struct mixed { char c; float f; double d; int i; } m = { 'x', 0.1f, 0.1, 3 };
static double square(double x) { return x * x; }
static float halve(float x) { return x / 2; }
int main(void) {
    /* volatile makes every read of a and b happen at run time, so a / b is computed rather than
       folded. */
    volatile double a = 1.0, b = 3.0;
    double c = a / b;
    printf("%.17g %.17g %g\n", c, c * 3, scale * 4);
    printf("%f %f %.3f\n", fg, halve(fg), square(1.5));
    for (int i = 0; i < 5; i++) printf("%g ", table[i]);
    printf("\n%c %.9g %.17g %d %zu\n", m.c, m.f, m.d, m.i, sizeof m);
    /* c * 100 is about 33.33, and conversion truncates toward zero to 33. */
    int n = (int)(c * 100);
    long big = 1234567890123;
    double dbig = big;
    /* 1e19 exceeds LONG_MAX but fits in unsigned long; (long)-2.7 truncates toward zero to -2. */
    unsigned long u = (unsigned long)1e19;
    printf("%d %.1f %lu %ld\n", n, dbig, u, (long)-2.7);
    printf("%d %d %d %d %d %d\n", a < b, a > b, a <= 1.0, b >= 4, a == 1, a != 1);
    /* Under IEEE arithmetic 0/0 is NaN and 1/0 is infinity. NaN is unequal to itself, so == gives
       0 and != gives 1. */
    double z = 0.0, nan = z / z, inf = 1 / z;
    printf("%g %g %g %d %d\n", nan, inf, -inf, nan == nan, nan != nan);
    /* Every ordered comparison with NaN is false, and !nan is 0 because NaN is nonzero. */
    printf("%d %d %d\n", nan < 1, nan > 1, !nan);
    double x = 0.5;
    /* Traced: 0.5, 1.5, 4.5, 4.25, 2.125; the next line ends at 3.125. */
    x += 1; x *= 3; x -= 0.25; x /= 2;
    x++; ++x; x--;
    printf("%g\n", x);
    float f = 3; f += 0.5; f = -f;
    /* 7 + 0.9 is computed in double and truncated back to 7; 7 * 1.5 = 10.5 truncates to 10. */
    int k = 7; k += 0.9; k *= 1.5;
    printf("%g %d %g\n", f, k, -x);
    if (c) printf("true\n");
    if (!z) printf("zero\n");
    double s = 0; for (int i = 1; i <= 10; i++) s += 1.0 / i;
    printf("%.15f\n", s);
    printf("%d\n", (char)300.7);
    return 0;
}
