/* Floating-point printing and reading: a table of values through printf's
   %f %e %g %a conversions, and texts through strtod, strtof and sscanf.
   Until sqcc has double, its build passes and receives a double's bits as
   an unsigned long, and gcc's build the double with the same bits. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __sqcc__
/* In this branch a double travels as its 64-bit pattern, so from_bits and to_bits pass the value
   straight through. */
typedef unsigned long real;
unsigned long __sq_strtod(const char *s, char **end);
unsigned long __sq_strtof(const char *s, char **end);
static real from_bits(unsigned long bits) { return bits; }
static unsigned long to_bits(real r) { return r; }
static unsigned long parse_double(const char *s, char **end) { return __sq_strtod(s, end); }
static unsigned long parse_float(const char *s, char **end) { return __sq_strtof(s, end); }
/* sscanf's %f stores a float's four bytes, most significant first. */
#define FLOAT_AT(p) (p)
/* For example, the bytes 0x40, 0x49, 0x00, 0x00 give 0x40490000. */
static unsigned long float_bits(const unsigned char *p) { return ((((p[0] * 256UL) + p[1]) * 256 + p[2]) * 256) + p[3]; }
#else
typedef double real;
/* memcpy reinterprets the 64 bits as a double; this relies on unsigned long and double having the
   same size. */
static real from_bits(unsigned long bits) {
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}
static unsigned long to_bits(real r) {
    unsigned long bits;
    memcpy(&bits, &r, sizeof bits);
    return bits;
}
static unsigned long parse_double(const char *s, char **end) { return to_bits(strtod(s, end)); }
/* The float's own 32-bit pattern is returned, not a widened double's, so it prints as 8 hex
   digits. */
static unsigned long parse_float(const char *s, char **end) {
    float f = strtof(s, end);
    unsigned int bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}
/* %f needs a float pointer here, so the storage of the long is passed as one. */
#define FLOAT_AT(p) ((float *)(p))
/* Reads back the float that sscanf stored in the first four bytes of single. */
static unsigned long float_bits(const unsigned char *p) {
    float f;
    unsigned int bits;
    memcpy(&f, p, sizeof f);
    memcpy(&bits, &f, sizeof bits);
    return bits;
}
#endif

/* Bit patterns rather than literals give both branches identical inputs. Indices used below: 4 is
   0.1, 5 is 123.456, 6 is 2.5, 11 is 1e-05, 15 is the largest double and 18 the smallest
   subnormal. */
static const unsigned long values[] = {
    0x0000000000000000UL, 0x8000000000000000UL, 0x3FF0000000000000UL, 0xBFF8000000000000UL,
    0x3FB999999999999AUL, /* 0.1 */
    0x405EDD2F1A9FBE77UL, /* 123.456 */
    0x4004000000000000UL, /* 2.5 */
    0x3FE0000000000000UL, /* 0.5 */
    0x3FC0000000000000UL, /* 0.125 */
    0x412E847F00000000UL, /* 999999.5 */
    0x40F869F000000000UL, /* 99999 */
    0x3EE4F8B588E368F1UL, /* 1e-05 */
    0x3F1A36E2EB1C432DUL, /* 1e-04 */
    0x44B52D02C7E14AF6UL, /* 1e23 */
    0x4341C37937E08000UL, /* 1e16 */
    0x7FEFFFFFFFFFFFFFUL, /* the largest double */
    0x0010000000000000UL, /* the smallest normal */
    0x000FFFFFFFFFFFFFUL, /* the largest subnormal */
    0x0000000000000001UL, /* the smallest subnormal */
    0x7FF0000000000000UL, 0xFFF0000000000000UL, 0x7FF8000000000000UL, 0xFFF8000000000000UL,
    0xC09C8E5C28F5C28FUL, /* -1827.59 */
    0x3E112E0BE826D695UL, /* 1e-09 */
};

/* Each format takes exactly one value argument. Index 4 is "%.20f", and the formats ending in '|'
   show where padding stops. */
static const char *const formats[] = {
    "%f", "%.0f", "%.1f", "%.3f", "%.20f", "%e", "%.0e", "%.3E", "%.16e", "%g", "%G", "%.1g", "%.17g",
    "%#g", "%#.0f", "%a", "%A", "%.1a", "%.0a", "%+f", "% e", "%12.4f", "%-12.3e|", "%012.3f", "%+015.6g", "%-+10g|", "%#.3a",
};

/* The texts cover trailing junk, hex forms, spellings of inf and nan, incomplete numbers such as
   "." and "1e", values just past the float and double limits, and a long string of digits. */
static const char *const texts[] = {
    "0.1", "-2.5e-3", "  +123.456xyz", "1e23", "9007199254740993", "2.2250738585072011e-308", "4.9e-324", "2e-324",
    "1e-400", "1.7976931348623157e308", "1.7976931348623159e308", "1e400", "0x1.8p3", "-0X.8P-2", "0x1p-1074", "inf",
    "-Infinity", "nan", "-nan(0x12)", "nan(", ".5", "5.", ".", "-", "1e", "1e+x", "0x", "3.4028235e38", "3.4028236e38",
    "1.4e-45", "7e-46", "0.000000000000000000000000000000000000000000001e45", "16777217", "33554431",
    "2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817996189"
    "89828682353955745778085513001157536386779727245811419999808962406298125553024183802399919012063547883"
    "71271640829545920e-324",
};

int main(void) {
    char line[200];
    int count = (int)(sizeof values / sizeof values[0]);
    for (int k = 0; k < count; k++) {
        for (int j = 0; j < (int)(sizeof formats / sizeof formats[0]); j++) {
            /* The extreme magnitudes print hundreds of digits in %f style:
               not every format for them. */
            if (k >= 15 && k <= 18 && j == 4) continue;
            snprintf(line, sizeof line, formats[j], from_bits(values[k]));
            printf("%s ", line);
        }
        printf("\n");
    }
    /* Many digits of 0.1 and 1e-05 expose the exact binary values behind the short decimals. */
    printf("%.30f %.60f\n", from_bits(values[4]), from_bits(values[11]));
    /* The smallest subnormal is 2^-1074, whose decimal expansion has exactly 1074 fraction digits,
       so this prints it exactly and straight to stdout. */
    printf("%.1074f\n", from_bits(values[18]));
    printf("%f\n", from_bits(values[15]));
    /* Each * takes its number from the argument list in order: width 15 and precision 3, then 14
       and 2. */
    printf("%*.*f|%-*.*e|%.40g\n", 15, 3, from_bits(values[5]), 14, 2, from_bits(values[6]), from_bits(values[4]));

    for (int k = 0; k < (int)(sizeof texts / sizeof texts[0]); k++) {
        char *end;
        /* Clearing errno before each parse ties any ERANGE to that call alone. */
        errno = 0;
        unsigned long d = parse_double(texts[k], &end);
        /* When no number is found, end is set to the start of the text, so d_used is 0. */
        int d_error = errno, d_used = (int)(end - texts[k]);
        errno = 0;
        unsigned long f = parse_float(texts[k], &end);
        /* %.20s trims each text to at most 20 characters. */
        printf("%.20s: %016lx %d %d | %08lx %d %d\n", texts[k], d, d_used, d_error, f, (int)(end - texts[k]), errno);
    }

    real a = from_bits(0), b = from_bits(0);
    /* A long has room for a float's four bytes; FLOAT_AT decides the pointer type passed for it. */
    long single = 0; /* room for a float */
    int consumed = 0;
    /* %n stores how many characters have been consumed so far and does not count toward the
       returned n. */
    int n = sscanf(" 3.25e2 -0x1.8p1 0.1x", "%lf %lf %f%n", &a, &b, FLOAT_AT(&single), &consumed);
    printf("%d %016lx %016lx %08lx %d\n", n, to_bits(a), to_bits(b), float_bits((unsigned char *)&single), consumed);
    /* %*s discards a word without counting it, and %3lf reads at most three characters; the later
       conversions overwrite b and a. */
    n = sscanf("1e+x 12345 infinity nanq", "%lf%*s %3lf%lf %lf", &a, &b, &b, &a);
    printf("%d %016lx %016lx\n", n, to_bits(a), to_bits(b));
    n = sscanf("0x", "%lf", &a);
    printf("%d\n", n);
    return 0;
}
