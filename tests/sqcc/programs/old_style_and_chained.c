/* Chained struct assignment, a comma yielding a struct, and an old-style
   definition. */
#include <stdio.h>
struct rect { long x, y, w, h; };
int old_style(a, b, s) long a; char *s; { return (int)(a * 10 + b) + s[0]; }
int main(void) {
    struct rect a = {1, 2, 3, 4}, b, c;
    c = b = a;
    printf("%ld %ld %ld %ld\n", b.x, b.h, c.y, c.w);
    struct rect d = (c.x = 9, c);
    printf("%ld %ld\n", d.x, d.h);
    printf("%d\n", old_style(4, 2, "A"));
    return 0;
}
