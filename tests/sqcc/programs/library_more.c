/* The rest of <stdlib.h>, <string.h>, <strings.h>, <inttypes.h> and
   <stdio.h> that real programs reach for: strtol's ERANGE, printf's %n at
   each width, the div family, fgetpos and fsetpos, aligned_alloc, realloc
   at its edges, the bounded and case-blind string functions, and
   quick_exit. */
#include <ctype.h>
#include <errno.h>
#include <inttypes.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

static void read_integers(void) {
    static const char *const inputs[] = {"9223372036854775807", "9223372036854775808", "-9223372036854775808",
                                          "-9223372036854775809", "0x7FFFFFFFFFFFFFFF", "-0x8000000000000001",
                                          "18446744073709551615", "18446744073709551616", "-1",
                                          "-18446744073709551615", "-18446744073709551616",
                                          "777777777777777777777777", "  +12abc", "zz"};
    for (size_t k = 0; k < sizeof inputs / sizeof inputs[0]; k++) {
        const char *s = inputs[k];
        char *end;
        /* errno is cleared before each conversion, so the ERANGE flag printed after a call belongs
           to that call alone. */
        errno = 0;
        long l = strtol(s, &end, 0);
        /* end - s counts the characters strtol consumed: 5 for "  +12abc" (spaces, sign, two
           digits) and 0 for "zz", which has no digits in any base. */
        printf("%-26s l %ld %d %d", s, l, errno == ERANGE, (int)(end - s));
        errno = 0;
        /* strtoul accepts a minus sign and negates in unsigned arithmetic, so "-1" yields the
           largest unsigned long with no ERANGE. */
        unsigned long u = strtoul(s, &end, 0);
        printf(" | ul %lu %d", u, errno == ERANGE);
        errno = 0;
        long long ll = strtoll(s, &end, 0);
        printf(" | ll %lld %d", ll, errno == ERANGE);
        errno = 0;
        unsigned long long ull = strtoull(s, &end, 0);
        printf(" | ull %llu %d", ull, errno == ERANGE);
        errno = 0;
        intmax_t m = strtoimax(s, &end, 0);
        printf(" | max %jd %d\n", m, errno == ERANGE);
    }
    errno = 0;
    /* In base 36 every letter is a digit, and fourteen z's exceed LONG_MAX, so strtol saturates
       and sets ERANGE; atoll reports no errors at all. */
    long big = strtol("zzzzzzzzzzzzzz", 0, 36);
    printf("%ld %d | %lld %lld\n", big, errno == ERANGE, atoll("-9000000000000000000"), atoll("  42x"));
}

/* Each %n stores the count into exactly its own object: the neighbours
   keep their values. */
static void count_conversions(void) {
    signed char chars[3] = {1, 2, 3};
    short shorts[3] = {4, 5, 6};
    int ints[3] = {7, 8, 9};
    long longs[3] = {10, 11, 12};
    long long long_longs[3] = {13, 14, 15};
    size_t sizes[3] = {16, 17, 18};
    intmax_t maxes[3] = {19, 20, 21};
    char buffer[8];
    /* %n counts what would have been written, not what fits: 200 after %200s, 201 at %hn, 206
       after the five digits, 207 at %ln, then 211 for the last three; n is also 211 and buffer
       holds seven spaces. */
    int n = snprintf(buffer, sizeof buffer, "%200s%hhn|%hn%d%n|%ln%s%lln%zn%jn", "x", &chars[1], &shorts[1], 12345,
                     &ints[1], &longs[1], "tail", &long_longs[1], &sizes[1], &maxes[1]);
    printf("%d %s | %d %d %d | %d %d %d | %d %d %d", n, buffer, chars[0], chars[1], chars[2], shorts[0], shorts[1],
           shorts[2], ints[0], ints[1], ints[2]);
    printf(" | %ld %ld %ld | %lld %lld %lld", longs[0], longs[1], longs[2], long_longs[0], long_longs[1],
           long_longs[2]);
    printf(" | %zu %zu %zu | %jd %jd %jd\n", sizes[0], sizes[1], sizes[2], maxes[0], maxes[1], maxes[2]);
    int first, second;
    /* first receives 2 and second 4, and printf returns 5 once the '|' is written. */
    int printed = printf("ab%ncd%n|", &first, &second);
    printf("%d %d %d\n", first, second, printed);
}

/* Every quotient truncates toward zero and the remainder takes the dividend's sign, so -7/2 gives
   -3 with remainder -1, and 7/-2 gives -3 with remainder 1. */
static void divide(void) {
    static const long cases[][2] = {{7, 2}, {-7, 2}, {7, -2}, {-7, -2}, {0, 5}, {6, 3}, {-9000000000000000001, 10}};
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        long a = cases[k][0], b = cases[k][1];
        ldiv_t l = ldiv(a, b);
        lldiv_t ll = lldiv(a, b);
        imaxdiv_t m = imaxdiv(a, b);
        printf("%ld/%ld: %ld %ld | %lld %lld | %jd %jd", a, b, l.quot, l.rem, ll.quot, ll.rem, m.quot, m.rem);
        /* div takes int arguments, so the last case, which lies outside the 32-bit range, skips
           it. */
        if (a > INT32_MIN && a < INT32_MAX) {
            div_t d = div((int)a, (int)b);
            printf(" | %d %d", d.quot, d.rem);
        }
        printf("\n");
    }
    printf("%d %ld %lld %jd\n", abs(-5), labs(-6L), llabs(-7LL), imaxabs(-8));
}

static void positions(void) {
    FILE *f = tmpfile();
    fputs("first line\nsecond line\n", f);
    rewind(f);
    char line[32];
    fpos_t start, second;
    fgetpos(f, &start);
    fgets(line, sizeof line, f);
    /* After the first fgets, second marks the start of "second line". */
    fgetpos(f, &second);
    fgets(line, sizeof line, f);
    printf("%s", line);
    fsetpos(f, &second);
    printf("%c", fgetc(f));
    /* tmpfile opens in binary mode, so ungetc steps the position back; pushed therefore names the
       same place as second. */
    ungetc('X', f);
    fpos_t pushed;
    fgetpos(f, &pushed);
    fsetpos(f, &start);
    printf("%c", fgetc(f));
    fsetpos(f, &pushed);
    int c = fgetc(f);
    printf("%c%c\n", c, fgetc(f));
    fseek(f, 0, SEEK_END);
    /* Reading at the end sets the end-of-file flag; the fsetpos that follows clears it, so the
       line prints 1 and then 0. */
    fgetc(f);
    int at_end = feof(f) != 0;
    fsetpos(f, &second);
    printf("%d %d ", at_end, feof(f) != 0);
    /* The stream was just repositioned, so switching from reading to writing is allowed; "SECOND"
       overwrites the same six bytes of the second line in place. */
    fputs("SECOND", f);
    fsetpos(f, &start);
    while (fgets(line, sizeof line, f)) printf("%s", line);
    fclose(f);
}

static void allocation(void) {
    static const size_t alignments[] = {1, 8, 16, 64, 256, 4096};
    char *blocks[6];
    for (int k = 0; k < 6; k++) {
        blocks[k] = aligned_alloc(alignments[k], 100);
        memset(blocks[k], 'a' + k, 100);
        /* Prints 1 for each block whose address is a multiple of its requested alignment. */
        printf("%d", (uintptr_t)blocks[k] % alignments[k] == 0);
    }
    for (int k = 0; k < 6; k++) printf(" %c%c", blocks[k][0], blocks[k][99]);
    for (int k = 0; k < 6; k++) free(blocks[k]);
    /* realloc on NULL behaves like malloc. */
    char *p = realloc(NULL, 10);
    strcpy(p, "grown");
    p = realloc(p, 5000);
    printf(" %s", p);
    /* Shrinking keeps the first 3 bytes "gro" but not the terminator, so %.3s bounds the print. */
    p = realloc(p, 3);
    printf(" %.3s", p);
    /* Whether realloc to size 0 returns NULL is up to the library; the printed flag records which. */
    printf(" %d\n", realloc(p, 0) == NULL);
}

/* sign collapses any comparison result to -1, 0 or 1, so the output does not depend on the
   magnitudes the library returns. */
static int sign(int v) { return (v > 0) - (v < 0); }

static void strings(void) {
    /* strnlen stops at its limit: 3 for "abcdef", 2 for "ab", and 0 for the empty string with
       limit 0. */
    printf("%zu %zu %zu\n", strnlen("abcdef", 3), strnlen("ab", 10), strnlen("", 0));
    char *d = strndup("abcdef", 4), *e = strndup("ab", 9);
    printf("%s %s %zu\n", d, e, strlen(e));
    free(d);
    free(e);
    /* The case-blind and exact orders differ: "Zeta" against "alpha" is positive when folded but
       negative in strcmp, since 'Z' sorts before 'a'. */
    static const char *const pairs[][2] = {{"Hello", "hELLO"}, {"abc", "ABD"}, {"Zeta", "alpha"}, {"ab", "AB["},
                                           {"", ""},           {"a", ""},      {"[", "{"}};
    for (int k = 0; k < 7; k++)
        printf("%d%d%d%d ", sign(strcasecmp(pairs[k][0], pairs[k][1])),
               sign(strncasecmp(pairs[k][0], pairs[k][1], 2)), sign(strcoll(pairs[k][0], pairs[k][1])),
               sign(strcmp(pairs[k][0], pairs[k][1])));
    char fields[] = "a,,b;c,";
    char *rest = fields, *token;
    printf("\n");
    while ((token = strsep(&rest, ",;"))) printf("<%s>", token);
    char key[8] = "zzzzzzz";
    /* strxfrm returns the full length the transform needs, even when n is too small to hold it. */
    size_t need = strxfrm(key, "collate", 4);
    printf(" %zu %s", need, key);
    need = strxfrm(key, "abc", 8);
    printf(" %zu %s\n", need, key);
    int blanks = 0;
    /* Counts the blank characters among all 256 byte values. */
    for (int c = 0; c < 256; c++) blanks += isblank(c) != 0;
    printf("%d %d %d %s\n", blanks, isblank(' '), isblank('\n') != 0, strerror(ERANGE));
}

static void last(void) {
    printf("quick exit handler, last registered\n");
    /* quick_exit does not flush stdio streams, so each handler flushes its own output. */
    fflush(stdout);
}

static void first(void) {
    printf("quick exit handler, first registered\n");
    fflush(stdout);
}

/* Registered with atexit, which quick_exit skips, so this never prints. */
static void never(void) { printf("an atexit function must not run\n"); }

int main(void) {
    read_integers();
    count_conversions();
    divide();
    positions();
    allocation();
    strings();
    atexit(never);
    at_quick_exit(first);
    /* at_quick_exit handlers run in reverse order of registration, so last prints before first. */
    at_quick_exit(last);
    fflush(stdout);
    quick_exit(3);
}
