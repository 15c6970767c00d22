/* Reading floating-point numbers: the correctly rounded binary64 or binary32
   (round to nearest, ties to even) of a decimal or hexadecimal text, or
   inf, infinity, nan and nan(...), returned as its bits.

   A decimal D * 10^E becomes the fraction N / M of two natural numbers held
   in limbs of 18 decimal digits; the smaller is doubled until N / M lies in
   [1, 2), and long division gives the significand's bits one at a time and
   a remainder that says whether anything was left. The limbs are only
   doubled, multiplied by 8, compared and subtracted, since division and
   bitwise operations are slow on this machine. */
#include <errno.h>

#define BASE 1000000000000000000L /* one limb: 18 decimal digits */
#define LIMBS 68                  /* 800 digits times 10^324, and room to double */
#define MAX_DIGITS 800            /* more than any halfway case needs */
#define EXPONENT_LIMIT 100000     /* far beyond any finite nonzero result */

/* What differs between binary64 and binary32. */
struct format {
    int precision;    /* significand bits, the leading one included */
    int min_exponent; /* of the smallest normal number */
    int max_exponent; /* of the largest finite number */
    int max_decimal;  /* D * 10^E with D's digits + E above this overflows */
    int min_decimal;  /* and below this is zero */
    unsigned long sign;
};

static const struct format binary64 = {53, -1022, 1023, 310, -324, 0x8000000000000000UL};
static const struct format binary32 = {24, -126, 127, 40, -46, 0x80000000UL};

/* A natural number, least significant limb first; n > 0. */
struct big {
    long limb[LIMBS];
    int n;
};

static void times_two(struct big *b) {
    long carry = 0;
    for (int i = 0; i < b->n; i++) {
        long t = b->limb[i] + b->limb[i] + carry;
        carry = 0;
        if (t >= BASE) {
            t -= BASE;
            carry = 1;
        }
        b->limb[i] = t;
    }
    if (carry) b->limb[b->n++] = carry;
}

/* b *= 2^k, three doublings to a pass (a carry is at most 7). */
static void times_power_of_two(struct big *b, int k) {
    for (; k >= 3; k -= 3) {
        long carry = 0;
        for (int i = 0; i < b->n; i++) {
            long t = b->limb[i] * 8 + carry;
            carry = 0;
            if (t >= 4 * BASE) {
                t -= 4 * BASE;
                carry = 4;
            }
            if (t >= 2 * BASE) {
                t -= 2 * BASE;
                carry += 2;
            }
            if (t >= BASE) {
                t -= BASE;
                carry++;
            }
            b->limb[i] = t;
        }
        if (carry) b->limb[b->n++] = carry;
    }
    for (; k > 0; k--) times_two(b);
}

static int compare(const struct big *a, const struct big *b) {
    if (a->n != b->n) return a->n < b->n ? -1 : 1;
    for (int i = a->n - 1; i >= 0; i--)
        if (a->limb[i] != b->limb[i]) return a->limb[i] < b->limb[i] ? -1 : 1;
    return 0;
}

/* a -= b, for a >= b. */
static void subtract(struct big *a, const struct big *b) {
    long borrow = 0;
    for (int i = 0; i < a->n; i++) {
        long t = a->limb[i] - borrow - (i < b->n ? b->limb[i] : 0);
        borrow = 0;
        if (t < 0) {
            t += BASE;
            borrow = 1;
        }
        a->limb[i] = t;
    }
    while (a->n > 1 && a->limb[a->n - 1] == 0) a->n--;
}

static int decimal_digits(const struct big *b) {
    long top = b->limb[b->n - 1], p = 10;
    int count = 1;
    while (count < 18 && top >= p) {
        p *= 10;
        count++;
    }
    return count + 18 * (b->n - 1);
}

/* q >> d, with the first bit shifted out in *half and whether any later one
   was set in *rest. */
static unsigned long drop(unsigned long q, int d, int *half, int *rest) {
    if (d <= 0) {
        *half = 0;
        *rest = 0;
        return q;
    }
    if (d > 60) {
        *half = 0;
        *rest = q != 0;
        return 0;
    }
    unsigned long kept = q >> d, low = q - (kept << d), middle = 1UL << (d - 1);
    *half = low >= middle;
    *rest = *half ? low > middle : low != 0;
    return kept;
}

/* The bits of (q + f) * 2^(exponent - precision) for q of precision + 1
   bits, 0 <= f < 1 and sticky = (f != 0), rounded to the format. errno
   becomes ERANGE on overflow, and when a result below the smallest normal
   number (after rounding as if the exponent were unbounded) is inexact. */
static unsigned long assemble(unsigned long q, int exponent, int sticky, const struct format *f) {
    int half, rest;
    unsigned long m = drop(q, 1, &half, &rest);
    if (half && (sticky || (m & 1))) m++;
    int e = exponent;
    if (m >> f->precision) e++;
    if (e > f->max_exponent) {
        errno = ERANGE;
        return (unsigned long)(f->max_exponent + f->max_exponent + 1) << (f->precision - 1);
    }
    if (e >= f->min_exponent) {
        if (m >> f->precision) m >>= 1;
        return ((unsigned long)(e + f->max_exponent - 1) << (f->precision - 1)) + m;
    }
    m = drop(q, 1 + f->min_exponent - exponent, &half, &rest);
    rest = rest || sticky;
    if (half || rest) errno = ERANGE;
    if (half && (rest || (m & 1))) m++;
    return m; /* a carry into the exponent field makes the smallest normal */
}

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

/* The length of word (lower case) at s, ignoring case; 0 if it is not there. */
static int matches(const char *s, const char *word) {
    int n = 0;
    while (word[n]) {
        if (lower((unsigned char)s[n]) != word[n]) return 0;
        n++;
    }
    return n;
}

static int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/* An exponent's digits after an 'e' or 'p' at s: its end, or s itself when
   no digit follows; *value is clamped far beyond any use. */
static const char *read_exponent(const char *s, int *value) {
    const char *p = s + 1;
    int negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return s;
    int v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < EXPONENT_LIMIT) v = v * 10 + (*p - '0');
    *value = negative ? -v : v;
    return p;
}

/* A NaN's payload between the parentheses of nan(...), read as an unsigned
   integer in the base its prefix gives: 0 unless all of it is that number. */
static unsigned long nan_payload(const char *p, const char *close) {
    int base = 10;
    if (*p == '0') {
        base = 8;
        if (lower(p[1]) == 'x' && p + 2 < close) {
            base = 16;
            p += 2;
        }
    }
    unsigned long v = 0;
    int overflow = 0;
    for (; p < close; p++) {
        int d = hex_value((unsigned char)*p);
        if (d < 0 || d >= base) return 0;
        unsigned long limit = base == 16 ? 0x0FFFFFFFFFFFFFFFUL : base == 8 ? 0x1FFFFFFFFFFFFFFFUL : 1844674407370955161UL;
        if (v > limit || (base == 10 && v == limit && d > 5)) overflow = 1;
        v = base == 16 ? v * 16 + d : base == 8 ? v * 8 + d : v * 10 + d;
    }
    if (overflow) {
        errno = ERANGE;
        return (unsigned long)-1;
    }
    return v;
}

/* The bits of (q + f) * 2^exponent, for q of any size, 0 <= f < 1 and
   sticky = (f != 0). */
static unsigned long from_binary(unsigned long q, int exponent, int sticky, const struct format *f) {
    if (q == 0) return 0;
    int bits = 1;
    while (bits < 64 && (q >> bits) != 0) bits++;
    int shift = bits - (f->precision + 1);
    if (shift > 0) {
        int half, rest;
        q = drop(q, shift, &half, &rest);
        sticky = sticky || half || rest;
    }
    for (; shift < 0; shift++) q += q;
    return assemble(q, exponent + bits - 1, sticky, f);
}

static unsigned long read_hex(const char *s, const char **end, const struct format *f) {
    unsigned long q = 0;
    int exponent = 0, sticky = 0, any = 0, point = 0;
    const char *p = s;
    for (;; p++) {
        if (*p == '.' && !point) {
            point = 1;
            continue;
        }
        int d = hex_value((unsigned char)*p);
        if (d < 0) break;
        any = 1;
        if (q < 0x0100000000000000UL) {
            q = q * 16 + d;
            if (point) exponent -= 4;
        } else {
            if (d) sticky = 1;
            if (!point) exponent += 4;
        }
    }
    if (!any) return 0;
    if (lower(*p) == 'p') {
        int e = 0;
        p = read_exponent(p, &e);
        exponent += e;
    }
    *end = p;
    if (exponent > EXPONENT_LIMIT) exponent = EXPONENT_LIMIT;
    if (exponent < -EXPONENT_LIMIT) exponent = -EXPONENT_LIMIT;
    return from_binary(q, exponent, sticky, f);
}

static unsigned long read_decimal(const char *s, const char **end, const struct format *f) {
    char digits[MAX_DIGITS + 1];
    int n = 0, exponent = 0, sticky = 0, any = 0, point = 0;
    const char *p = s;
    for (;; p++) {
        if (*p == '.' && !point) {
            point = 1;
            continue;
        }
        if (*p < '0' || *p > '9') break;
        any = 1;
        if (n == 0 && *p == '0') {
            if (point) exponent--;
        } else if (n < MAX_DIGITS) {
            digits[n++] = (char)(*p - '0');
            if (point) exponent--;
        } else {
            if (*p != '0') sticky = 1;
            if (!point) exponent++;
        }
    }
    if (!any) return 0;
    if (lower(*p) == 'e') {
        int e = 0;
        p = read_exponent(p, &e);
        exponent += e;
    }
    *end = p;
    /* Digits cut off stand in as a final 1: the value stays between the
       same two neighbours of every rounding boundary. */
    if (sticky) {
        digits[n++] = 1;
        exponent--;
    }
    while (n > 0 && digits[n - 1] == 0) {
        n--;
        exponent++;
    }
    if (n == 0) return 0;
    if (n + exponent > f->max_decimal) {
        errno = ERANGE;
        return (unsigned long)(f->max_exponent + f->max_exponent + 1) << (f->precision - 1);
    }
    if (n + exponent < f->min_decimal) {
        errno = ERANGE;
        return 0;
    }

    /* N = D * 10^exponent or D, M = 1 or 10^-exponent. */
    struct big num, den;
    int total = n + (exponent > 0 ? exponent : 0), first = total;
    num.n = 1;
    while (first > 18) {
        first -= 18;
        num.n++;
    }
    int i = num.n - 1, in_limb = 0;
    long v = 0;
    for (int k = 0; k < total; k++) {
        v = v * 10 + (k < n ? digits[k] : 0);
        if (++in_limb == first) {
            num.limb[i--] = v;
            v = 0;
            in_limb = 0;
            first = 18;
        }
    }
    int zeros = exponent < 0 ? -exponent : 0;
    long top = 1;
    den.n = 0;
    for (; zeros >= 18; zeros -= 18) den.limb[den.n++] = 0;
    for (; zeros > 0; zeros--) top *= 10;
    den.limb[den.n++] = top;

    /* Scale to num / den in [1, 2): value = num / den * 2^e2. First by the
       digit counts (log2(10) > 3.321), then a doubling at a time. */
    int e2 = 0, dn = decimal_digits(&num), dd = decimal_digits(&den);
    if (dn > dd + 1) {
        int k = (dn - dd - 1) * 3321 / 1000;
        times_power_of_two(&den, k);
        e2 += k;
    } else if (dd > dn + 1) {
        int k = (dd - dn - 1) * 3321 / 1000;
        times_power_of_two(&num, k);
        e2 -= k;
    }
    while (compare(&num, &den) < 0) {
        times_two(&num);
        e2--;
    }
    while (compare(&num, &den) >= 0) {
        times_two(&den);
        e2++;
    }
    times_two(&num);
    e2--;

    /* The significand and one more bit, by long division. */
    unsigned long q = 0;
    if (num.n == 1 && den.n == 1) {
        long a = num.limb[0], b = den.limb[0];
        for (int k = 0; k <= f->precision; k++) {
            q += q;
            if (a >= b) {
                a -= b;
                q++;
            }
            a += a;
        }
        sticky = a != 0;
    } else {
        for (int k = 0; k <= f->precision; k++) {
            q += q;
            if (compare(&num, &den) >= 0) {
                subtract(&num, &den);
                q++;
            }
            times_two(&num);
        }
        sticky = num.n > 1 || num.limb[0] != 0;
    }
    return assemble(q, e2, sticky, f);
}

static unsigned long read_number(const char *s, char **end, const struct format *f) {
    const char *p = s, *stop = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    unsigned long sign = 0;
    if (*p == '+' || *p == '-') {
        if (*p == '-') sign = f->sign;
        p++;
    }
    unsigned long infinity = (unsigned long)(f->max_exponent + f->max_exponent + 1) << (f->precision - 1);
    unsigned long bits = 0;
    int n;
    if ((n = matches(p, "infinity")) || (n = matches(p, "inf"))) {
        stop = p + n;
        bits = infinity;
    } else if ((n = matches(p, "nan"))) {
        stop = p + n;
        unsigned long quiet = 1UL << (f->precision - 2), payload = 0;
        if (*stop == '(') {
            const char *close = stop + 1;
            while ((*close >= '0' && *close <= '9') || (lower(*close) >= 'a' && lower(*close) <= 'z') || *close == '_')
                close++;
            if (*close == ')') {
                payload = nan_payload(stop + 1, close);
                /* only the significand's bits of it */
                payload = (payload << (65 - f->precision)) >> (65 - f->precision);
                stop = close + 1;
            }
        }
        bits = infinity + (payload >= quiet ? payload : payload + quiet);
    } else if (*p == '0' && lower(p[1]) == 'x' &&
               (hex_value((unsigned char)p[2]) >= 0 || (p[2] == '.' && hex_value((unsigned char)p[3]) >= 0))) {
        bits = read_hex(p + 2, &stop, f);
    } else {
        bits = read_decimal(p, &stop, f);
    }
    if (stop == s) sign = 0;
    if (end) *end = (char *)stop;
    return bits + sign;
}

/* The bits of the double nearest the number at the start of s; *end (when
   end is not NULL) is set after it, or to s when there is none. */
unsigned long __sq_strtod(const char *s, char **end) { return read_number(s, end, &binary64); }

/* The same for a float, rounded once to its 24 bits: its bits in the low 32. */
unsigned long __sq_strtof(const char *s, char **end) { return read_number(s, end, &binary32); }
