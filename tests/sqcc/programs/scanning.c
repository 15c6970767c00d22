/* sscanf's conversions, widths, sets, suppression and counts, and where a
   scan stops: at the end of the input, or at the first byte that does not
   match. */
#include <stdio.h>

/* Prints the label, the count `sscanf` returned, two numbers and a string. */
static void show(const char *what, int n, long a, long b, const char *s) { printf("%-10s %2d %ld %ld [%s]\n", what, n, a, b, s); }

int main(void) {
    long a = -1, b = -1, pos = -1;
    unsigned long u = 0;
    char s[32] = "", t[32] = "";
    char small = 0;
    void *p = 0;
    int n;

    n = sscanf("  42   -17", "%ld%ld", &a, &b);
    show("two", n, a, b, "");
    /* `%li` takes its base from the prefix: 0x1F is 31, 017 is 15, -0x10 is -16 and 12 is decimal. */
    n = sscanf("0x1F 017 -0x10 12", "%li %li %li %li", &a, &b, &pos, (long *)&u);
    show("prefixes", n, a, b, "");
    printf("%ld %lu\n", pos, u);
    n = sscanf("ff 777 18446744073709551615", "%lx %lo %lu", &a, &b, &u);
    show("bases", n, a, b, "");
    printf("%lu\n", u);
    /* A width caps the characters read, giving 123 and 45. `%ln` stores the 5 characters consumed
       so far but does not add to the returned count of 2. */
    n = sscanf("123456789", "%3ld%2ld%ln", &a, &b, &pos);
    show("widths", n, a, b, "");
    printf("consumed %ld\n", pos);
    /* The scansets give "name" and "value"; after the literal "; " the `%s` stores "rest" at
       offset 16 of `s`. */
    n = sscanf("name=value; rest", "%[a-z]=%[^;]; %s", s, t, s + 16);
    show("sets", n, 0, 0, s);
    printf("[%s] [%s]\n", t, s + 16);
    /* The suppressed `%*s` is not counted. `%c` stores no terminator, so one is written by hand at
       index 4. */
    n = sscanf("skip 99 keep", "%*s %ld %5c", &a, t);
    t[4] = 0;
    show("suppress", n, a, 0, t);
    /* `%%` matches a literal percent sign, and the space then skips blanks before `%c` takes 'x'. */
    n = sscanf("100%  x", "%ld%% %c", &a, &small);
    show("percent", n, a, small, "");
    char other = 0;
    n = sscanf("-5 300", "%hhd %hhd", &small, &other);
    show("bytes", n, small, other, "");
    /* "abc" fails `%ld`, so only one field is counted and `b` keeps its old value. */
    n = sscanf("12 abc", "%ld %ld", &a, &b);
    show("mismatch", n, a, b, "");
    /* Input that ends before the first conversion makes `sscanf` return EOF; the whitespace-only
       case below does the same. */
    n = sscanf("", "%ld", &a);
    show("empty", n, a, 0, "");
    n = sscanf("   ", "%s", s);
    show("blank", n, 0, 0, "");
    n = sscanf("7,", "%ld,%ld", &a, &b);
    show("short", n, a, 0, "");
    n = sscanf("x", "y%ld", &a);
    show("literal", n, 0, 0, "");
    n = sscanf("0x", "%lx", &a);
    show("bare0x", n, a, 0, "");
    n = sscanf("0x2a", "%p", &p);
    printf("%d %p\n", n, p);
    return 0;
}
