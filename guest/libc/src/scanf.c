/* Formatted input: scanf and its kin read from a stream or a string with
   one byte of look-ahead (a byte read too far goes back, through ungetc for
   a stream). Integers are read into long or (with hh) char; every other
   integer type is a long on this machine. Floating-point numbers are stored
   as their bits: a float's four bytes (%f) or a double's word (%lf). */
#include <ctype.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

unsigned long __sq_strtod(const char *s, char **end);
unsigned long __sq_strtof(const char *s, char **end);

struct source {
    const char *text;  /* NULL: the stream */
    FILE *stream;
    long consumed;     /* bytes taken, for %n */
};

static int next_byte(struct source *in) {
    int c;
    if (in->text)
        c = *in->text ? (unsigned char)*in->text++ : EOF;
    else
        c = fgetc(in->stream);
    if (c != EOF) in->consumed++;
    return c;
}

static void give_back(struct source *in, int c) {
    if (c == EOF) return;
    in->consumed--;
    if (in->text)
        in->text--;
    else
        ungetc(c, in->stream);
}

/* Skips white space; the first byte after it (EOF at the end) stays unread
   and is returned. */
static int skip_space(struct source *in) {
    int c = next_byte(in);
    while (c != EOF && isspace(c)) c = next_byte(in);
    give_back(in, c);
    return c;
}

static int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

/* An integer of the base (0: by its prefix, as strtol) in at most width
   bytes; false when no digit came. */
static int scan_integer(struct source *in, int base, int width, unsigned long *value) {
    char text[72];
    int n = 0, limit = width > 0 && width < 70 ? width : 70, any = 0;
    int c = next_byte(in);
    if (n < limit && (c == '+' || c == '-')) {
        text[n++] = (char)c;
        c = next_byte(in);
    }
    if ((base == 0 || base == 16) && n < limit && c == '0') {
        text[n++] = (char)c;
        any = 1;
        c = next_byte(in);
        if (n < limit && (c == 'x' || c == 'X')) {
            text[n++] = (char)c;
            c = next_byte(in);
            base = 16;
        } else if (base == 0) {
            base = 8;
        }
    }
    if (base == 0) base = 10;
    while (n < limit && c != EOF && digit_value(c) < base) {
        text[n++] = (char)c;
        any = 1;
        c = next_byte(in);
    }
    give_back(in, c);
    text[n] = 0;
    if (!any) return 0;
    *value = strtoul(text, NULL, base);
    return 1;
}

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

/* The text of a floating-point number in at most width bytes, into text:
   a sign, then inf, infinity, nan, or decimal or 0x-prefixed hexadecimal
   digits with a point and an exponent (its letter and sign are taken even
   when no digit follows). False when the bytes read cannot begin a number. */
static int scan_float_text(struct source *in, int width, char *text) {
    int n = 0, limit = width > 0 && width < 1100 ? width : 1100;
    int c = next_byte(in);
    if (n < limit && (c == '+' || c == '-')) {
        text[n++] = (char)c;
        c = next_byte(in);
    }
    const char *word = lower(c) == 'i' ? "infinity" : lower(c) == 'n' ? "nan" : "";
    if (*word) {
        int k = 0;
        while (word[k] && n < limit && lower(c) == word[k]) {
            text[n++] = (char)c;
            k++;
            c = next_byte(in);
        }
        give_back(in, c);
        text[n] = 0;
        return k == 3 || word[k] == 0;
    }
    int hex = 0, digits = 0, point = 0;
    if (n < limit && c == '0') {
        text[n++] = (char)c;
        digits = 1;
        c = next_byte(in);
        if (n < limit && lower(c) == 'x') {
            text[n++] = (char)c;
            hex = 1;
            digits = 0;
            c = next_byte(in);
        }
    }
    while (n < limit && ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f') || (c == '.' && !point))) {
        if (c == '.')
            point = 1;
        else
            digits = 1;
        text[n++] = (char)c;
        c = next_byte(in);
    }
    if (digits && n < limit && lower(c) == (hex ? 'p' : 'e')) {
        text[n++] = (char)c;
        c = next_byte(in);
        if (n < limit && (c == '+' || c == '-')) {
            text[n++] = (char)c;
            c = next_byte(in);
        }
        while (n < limit && c >= '0' && c <= '9') {
            text[n++] = (char)c;
            c = next_byte(in);
        }
    }
    give_back(in, c);
    text[n] = 0;
    return digits;
}

/* The set of a %[ conversion, from just after the '['; returns the byte
   after its ']'. */
static const char *scan_set(const char *f, char *in_set) {
    int negate = *f == '^';
    if (negate) f++;
    for (int k = 0; k < 256; k++) in_set[k] = (char)negate;
    int first = 1;
    for (; *f && (first || *f != ']'); f++, first = 0) {
        unsigned char low = (unsigned char)*f;
        if (f[1] == '-' && f[2] && f[2] != ']') {
            unsigned char high = (unsigned char)f[2];
            for (int k = low; k <= high; k++) in_set[k] = (char)!negate;
            f += 2;
        } else {
            in_set[low] = (char)!negate;
        }
    }
    return *f ? f + 1 : f;
}

static int vscan(struct source *in, const char *f, va_list ap) {
    int assigned = 0, converted = 0;
    while (*f) {
        if (isspace((unsigned char)*f)) {
            skip_space(in);
            f++;
            continue;
        }
        if (*f != '%' || f[1] == '%') {
            if (*f == '%') {
                f++;
                skip_space(in);
            }
            int c = next_byte(in);
            if (c != (unsigned char)*f) {
                give_back(in, c);
                return c == EOF && converted == 0 ? EOF : assigned;
            }
            f++;
            continue;
        }
        f++;
        int suppress = *f == '*', width = 0, bytes = 0, wide = 0;
        if (suppress) f++;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        if (f[0] == 'h' && f[1] == 'h') {
            bytes = 1;
            f += 2;
        } else if (f[0] == 'w' && f[1] >= '0' && f[1] <= '9') {
            /* w16, w32: an exact-width integer (<inttypes.h>'s SCN macros
               for int16_t and int32_t, which are narrower than int here). */
            f++;
            while (*f >= '0' && *f <= '9') bytes = bytes * 10 + (*f++ - '0');
            bytes /= 8;
        }
        while (*f == 'h' || *f == 'l' || *f == 'z' || *f == 'j' || *f == 't' || *f == 'L') {
            if (*f == 'l' || *f == 'L') wide = 1;
            f++;
        }
        char conversion = *f++;
        if (conversion == 0) break;
        if (conversion == 'n') {
            if (!suppress) *va_arg(ap, long *) = in->consumed;
            continue;
        }
        if (conversion != 'c' && conversion != '[' && skip_space(in) == EOF)
            return converted == 0 ? EOF : assigned;
        if (conversion == 'c' || conversion == 's' || conversion == '[') {
            char in_set[256];
            if (conversion == '[') f = scan_set(f, in_set);
            char *out = suppress ? NULL : va_arg(ap, char *);
            int limit = width > 0 ? width : conversion == 'c' ? 1 : -1, n = 0, c = 0;
            while (limit < 0 || n < limit) {
                c = next_byte(in);
                if (c == EOF) break;
                if ((conversion == 's' && isspace(c)) || (conversion == '[' && !in_set[c])) {
                    give_back(in, c);
                    break;
                }
                if (out) out[n] = (char)c;
                n++;
            }
            /* A %c cut short by the end of the input keeps what it read. */
            if (n == 0) return c == EOF && converted == 0 ? EOF : assigned;
            if (out && conversion != 'c') out[n] = 0;
        } else if (conversion == 'f' || conversion == 'F' || conversion == 'e' || conversion == 'E' ||
                   conversion == 'g' || conversion == 'G' || conversion == 'a' || conversion == 'A') {
            char text[1104];
            if (!scan_float_text(in, width, text)) return assigned;
            if (!suppress) {
                if (wide) {
                    *va_arg(ap, unsigned long *) = __sq_strtod(text, NULL);
                } else {
                    /* A float's bytes, most significant first. */
                    unsigned long bits = __sq_strtof(text, NULL);
                    unsigned char *out = va_arg(ap, unsigned char *);
                    for (int k = 3; k >= 0; k--) {
                        unsigned long high = bits >> 8;
                        out[k] = (unsigned char)(bits - (high << 8));
                        bits = high;
                    }
                }
            }
        } else {
            int base = conversion == 'd' || conversion == 'u' ? 10
                       : conversion == 'o'                    ? 8
                       : conversion == 'i'                    ? 0
                                                              : 16;
            if (conversion != 'd' && conversion != 'u' && conversion != 'o' && conversion != 'i' &&
                conversion != 'x' && conversion != 'X' && conversion != 'p')
                return assigned;  /* not a conversion this library knows */
            unsigned long value;
            if (!scan_integer(in, base, width, &value)) return assigned;
            if (!suppress) {
                if (conversion == 'p')
                    *va_arg(ap, void **) = (void *)value;
                else if (bytes == 1)
                    *va_arg(ap, char *) = (char)value;
                else if (bytes == 2)
                    *va_arg(ap, uint16_t *) = (uint16_t)value;
                else if (bytes == 4)
                    *va_arg(ap, uint32_t *) = (uint32_t)value;
                else
                    *va_arg(ap, long *) = (long)value;
            }
        }
        converted++;
        if (!suppress) assigned++;
    }
    return assigned;
}

int vsscanf(const char *s, const char *format, va_list ap) {
    struct source in = {s, NULL, 0};
    return vscan(&in, format, ap);
}

int sscanf(const char *s, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vsscanf(s, format, ap);
    va_end(ap);
    return n;
}

int vfscanf(FILE *stream, const char *format, va_list ap) {
    struct source in = {NULL, stream, 0};
    return vscan(&in, format, ap);
}

int vscanf(const char *format, va_list ap) { return vfscanf(stdin, format, ap); }

int scanf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vscanf(format, ap);
    va_end(ap);
    return n;
}

int fscanf(FILE *stream, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vfscanf(stream, format, ap);
    va_end(ap);
    return n;
}
