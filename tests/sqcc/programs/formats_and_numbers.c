/* printf's flags, precisions and conversions beyond the everyday ones, and
   numbers read by strtol and strtoul in every base, with their limits and
   where their digits end. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    /* '-' overrides '0' and '+' overrides ' ', so [%-05d] of 42 prints "42   ". */
    printf("[%d][%5d][%-5d][%05d][%-05d][%+d][% d][%+5d][% 05d][%+d]\n", 0, -42, -42, -42, 42, 7, 7, 7, 7, -7);
    printf("[%x][%#x][%#X][%#o][%o][%#5x][%#05x][%#x][%#o][%.3o][%#.3o]\n", 0, 255, 255, 8, 8, 10, 10, 0, 0, 8, 8);
    /* Precision 0 with the value 0 prints no digits, except %#.0o, which still prints "0". */
    printf("[%.0d][%5.0d][%.0x][%.0o][%#.0o][%.0u][%lo]\n", 0, 0, 0, 0, 0, 0, ULONG_MAX);
    /* * takes each width or precision from the argument list, before the value it applies to. */
    printf("[%.5d][%8.3d][%-8.3d][%.3s][%10.2s][%*d][%-*d][%.*s]\n", 42, -7, 7, "abcdef", "xyz", 6, 12, 6, 12, 2,
           "hello");
    printf("[%3c][%-3c|][%+ld][% ld][%p][%p]\n", 'a', 'b', LONG_MIN, 0L, (void *)0, (void *)255);

    /* Inputs reach just past both ends of the long and unsigned long limits, and include prefixes
       with no digits after them and an empty string. */
    const char *in[] = {"  -123xyz", "0x1fZ", "0X", "0777", "09", "+z", "", "9223372036854775807",
                        "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
                        "18446744073709551615", "18446744073709551616", "-1", "  +0x", "zz", "-0x80", "1010102"};
    int bases[] = {0, 10, 16, 8, 2, 36};
    for (unsigned i = 0; i < sizeof in / sizeof *in; i++) {
        for (unsigned b = 0; b < sizeof bases / sizeof *bases; b++) {
            char *end, *uend;
            /* With no digits, end is set to the start of the text, so the offset prints 0. For
               example, "0x1fZ" in base 16 gives 31 with 4 characters used, and "09" in base 0
               reads octal and stops at 9. */
            long v = strtol(in[i], &end, bases[b]);
            unsigned long u = strtoul(in[i], &uend, bases[b]);
            printf("%s/%d: %ld+%d %lu+%d  ", in[i], bases[b], v, (int)(end - in[i]), u, (int)(uend - in[i]));
        }
        printf("\n");
    }
    /* In base 36, "zz" is 35 * 36 + 35 = 1295. */
    printf("%lld %llu %ld\n", strtoll("-42", NULL, 10), strtoull("ff", NULL, 16), strtol("zz", NULL, 36));
    return 0;
}
