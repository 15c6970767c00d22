/* printf's floating-point conversions (%f %F %e %E %g %G %a %A) of a binary64
   value given by its bits. The decimal digits are exact: the value m * 2^e is
   turned into an integer D = m * 2^e (e >= 0) or D = m * 5^-e (e < 0, then
   value = D / 10^-e), held in limbs of 16 decimal digits, and rounded at the
   requested digit with exact ties going to the even digit. The limbs are
   only ever multiplied by small constants, compared and subtracted from,
   since division and bitwise operations are slow on this machine. */

/* The flags of a conversion, as __sq_format_double takes them. */
#define LEFT 1      /* '-' */
#define PLUS 2      /* '+' */
#define SPACE 4     /* ' ' */
#define ALTERNATE 8 /* '#' */
#define ZERO 16     /* '0' */

#define BASE 10000000000000000L /* one limb: 16 decimal digits */
#define LIMB_DIGITS 16
#define LIMBS 50 /* m * 5^1074 has 767 digits */
#define MAX_DIGITS 800

static const long powers_of_ten[LIMB_DIGITS] = {1L,
                                                10L,
                                                100L,
                                                1000L,
                                                10000L,
                                                100000L,
                                                1000000L,
                                                10000000L,
                                                100000000L,
                                                1000000000L,
                                                10000000000L,
                                                100000000000L,
                                                1000000000000L,
                                                10000000000000L,
                                                100000000000000L,
                                                1000000000000000L};

/* A natural number, least significant limb first; n > 0. */
struct big {
    long limb[LIMBS];
    int n;
};

/* One step of taking a limb's carry apart from the top: t < 2^(k+1) * BASE
   becomes t < 2^k * BASE. */
#define CARRY_STEP(k)                   \
    if (t >= (1L << (k)) * BASE) {      \
        t -= (1L << (k)) * BASE;        \
        carry += 1L << (k);             \
    }

/* b *= factor, for factor 2, 5, 8, 512 or 625: each limb times factor
   plus the carry stays below 2^63; the carry out of a limb, below 1024, is found one bit
   at a time from the top by comparing, with no division. */
static void multiply(struct big *b, int factor) {
    long carry = 0;
    for (int i = 0; i < b->n; i++) {
        long t = b->limb[i];
        if (factor == 625)
            t = t * 25 * 25 + carry;
        else if (factor == 512)
            t = t * 256 * 2 + carry;
        else if (factor == 8)
            t = t * 8 + carry;
        else if (factor == 5)
            t = t * 5 + carry;
        else
            t = t + t + carry;
        carry = 0;
        if (factor > 8) {
            CARRY_STEP(9)
            CARRY_STEP(8)
            CARRY_STEP(7)
            CARRY_STEP(6)
            CARRY_STEP(5)
            CARRY_STEP(4)
            CARRY_STEP(3)
        }
        if (factor > 2) {
            CARRY_STEP(2)
            CARRY_STEP(1)
        }
        CARRY_STEP(0)
        b->limb[i] = t;
    }
    if (carry) b->limb[b->n++] = carry;
}

/* The count digits of v (below 10^count), leading zeros included, each found
   by comparing with 8, 4, 2 and 1 times its power of ten. */
static void limb_digits(long v, int count, char *out) {
    for (int k = count - 1; k >= 0; k--) {
        long p = powers_of_ten[k], p2 = p + p, p4 = p2 + p2;
        char d = '0';
        if (v >= p4 + p4) {
            v -= p4 + p4;
            d += 8;
        }
        if (v >= p4) {
            v -= p4;
            d += 4;
        }
        if (v >= p2) {
            v -= p2;
            d += 2;
        }
        if (v >= p) {
            v -= p;
            d++;
        }
        *out++ = d;
    }
}

static int digit_count(long v) {
    int count = 1;
    while (count < LIMB_DIGITS && v >= powers_of_ten[count]) count++;
    return count;
}

/* Decimal digits of a value, rounded: value = 0.d[0]d[1]... * 10^point, with
   n digits given (the rest are zeros). */
struct decimal {
    char d[MAX_DIGITS];
    int n;
    int point;
    int carried; /* rounding up added a digit in front */
};

/* The digits of mantissa * 2^exponent (mantissa > 0), rounded to keep
   significant digits, or when fraction is set, to keep digits after the
   decimal point. */
static void to_decimal(long mantissa, int exponent, int keep, int fraction, struct decimal *out) {
    struct big b;
    b.limb[0] = mantissa;
    b.n = 1;
    int scale = 0; /* value = b * 10^-scale */
    if (exponent >= 0) {
        int k = exponent;
        for (; k >= 9; k -= 9) multiply(&b, 512);
        for (; k >= 3; k -= 3) multiply(&b, 8);
        for (; k > 0; k--) multiply(&b, 2);
    } else {
        scale = -exponent;
        int k = scale;
        for (; k >= 4; k -= 4) multiply(&b, 625);
        for (; k > 0; k--) multiply(&b, 5);
    }
    int top = digit_count(b.limb[b.n - 1]);
    int total = top + LIMB_DIGITS * (b.n - 1);
    out->point = total - scale;
    out->carried = 0;
    if (fraction) keep += out->point;
    out->n = 0;
    if (keep < 0) return; /* below half a unit of the last place */

    /* Digits from the top limb down until the one after the last kept. */
    int produced = top, i = b.n - 1;
    limb_digits(b.limb[i], top, out->d);
    while (produced <= keep && i > 0) {
        i--;
        limb_digits(b.limb[i], LIMB_DIGITS, out->d + produced);
        produced += LIMB_DIGITS;
    }
    if (keep >= produced) {
        out->n = produced; /* exact */
    } else {
        int sticky = 0;
        for (int k = keep + 1; k < produced; k++)
            if (out->d[k] != '0') sticky = 1;
        while (i > 0 && !sticky) sticky = b.limb[--i] != 0;
        char r = out->d[keep];
        int odd = keep > 0 && (out->d[keep - 1] - '0') % 2;
        out->n = keep;
        if (r > '5' || (r == '5' && (sticky || odd))) {
            int k = keep - 1;
            while (k >= 0 && out->d[k] == '9') out->d[k--] = '0';
            if (k >= 0) {
                out->d[k]++;
            } else {
                out->d[0] = '1';
                out->n = 1;
                out->point++;
                out->carried = 1;
            }
        }
    }
    while (out->n > 0 && out->d[out->n - 1] == '0') out->n--;
}

/* Where the text goes. */
struct output {
    void (*emit)(void *, char);
    void *context;
};

static void put_repeated(struct output *o, char c, int count) {
    for (; count > 0; count--) o->emit(o->context, c);
}

static char digit_at(const struct decimal *v, int i) { return i >= 0 && i < v->n ? v->d[i] : '0'; }

/* The sign and digits of an exponent, at least min_digits of them. */
static int exponent_text(int x, int min_digits, char *out) {
    out[0] = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    char digits[4];
    limb_digits(x, 4, digits);
    int skip = 0;
    while (skip < 4 - min_digits && digits[skip] == '0') skip++;
    for (int k = skip; k < 4; k++) out[1 + k - skip] = digits[k];
    return 5 - skip;
}

/* A conversion's flags, taken apart once (bitwise operations are slow). */
struct flags {
    int left, plus, space, alternate, zero;
};

static void split_flags(int bits, struct flags *f) {
    f->zero = bits >= ZERO;
    if (f->zero) bits -= ZERO;
    f->alternate = bits >= ALTERNATE;
    if (f->alternate) bits -= ALTERNATE;
    f->space = bits >= SPACE;
    if (f->space) bits -= SPACE;
    f->plus = bits >= PLUS;
    if (f->plus) bits -= PLUS;
    f->left = bits >= LEFT;
}

/* Writes the prefix (sign, "0x") and the padding of a field whose remaining
   body_length bytes the caller writes next; returns the padding that goes
   after the body (a left-justified field) or was written (otherwise). */
static int field(struct output *o, const char *prefix, int body_length, const struct flags *f, int width,
                 int zero_pad) {
    int prefix_length = 0;
    while (prefix[prefix_length]) prefix_length++;
    int fill = width - prefix_length - body_length;
    if (fill < 0) fill = 0;
    if (!f->left && !zero_pad) put_repeated(o, ' ', fill);
    for (int k = 0; k < prefix_length; k++) o->emit(o->context, prefix[k]);
    if (!f->left && zero_pad) put_repeated(o, '0', fill);
    return fill;
}

static int print_hex(struct output *o, long field_bits, long mantissa, const char *sign, int upper,
                     const struct flags *f, int width, int precision) {
    const char *letters = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[13];
    int lead = field_bits ? 1 : 0, exponent = field_bits ? (int)field_bits - 1023 : mantissa ? -1022 : 0;
    /* 52 bits to the top of the word, then four at a time by doubling. */
    unsigned long rest = (unsigned long)mantissa << 12;
    for (int k = 0; k < 13; k++) {
        int d = 0;
        for (int b = 0; b < 4; b++) {
            d = d + d + ((long)rest < 0);
            rest += rest;
        }
        digits[k] = (char)d;
    }
    int shown = 13;
    if (precision >= 0 && precision < 13) {
        int beyond = 0;
        for (int k = precision + 1; k < 13; k++)
            if (digits[k]) beyond = 1;
        int last = precision > 0 ? digits[precision - 1] : lead;
        if (digits[precision] > 8 || (digits[precision] == 8 && (beyond || last % 2))) {
            int k = precision - 1;
            while (k >= 0 && digits[k] == 15) digits[k--] = 0;
            if (k >= 0)
                digits[k]++;
            else
                lead++;
        }
        shown = precision;
    } else if (precision < 0) {
        while (shown > 0 && digits[shown - 1] == 0) shown--;
    }
    int count = precision > shown ? precision : shown;
    char exponent_digits[6];
    int exponent_length = exponent_text(exponent, 1, exponent_digits);
    char prefix[4] = {sign[0], 0, 0, 0};
    int s = sign[0] ? 1 : 0;
    prefix[s] = '0';
    prefix[s + 1] = upper ? 'X' : 'x';
    int point = count > 0 || f->alternate;
    int body = 1 + point + count + 1 + exponent_length;
    int fill = field(o, prefix, body, f, width, f->zero);
    o->emit(o->context, (char)('0' + lead));
    if (point) o->emit(o->context, '.');
    for (int k = 0; k < count; k++) o->emit(o->context, k < shown ? letters[(int)digits[k]] : '0');
    o->emit(o->context, upper ? 'P' : 'p');
    for (int k = 0; k < exponent_length; k++) o->emit(o->context, exponent_digits[k]);
    if (f->left) put_repeated(o, ' ', fill);
    return s + 2 + body + fill;
}

/* Writes one conversion of the binary64 value with these bits through
   emit(context, byte) and returns the number of bytes written.
   conversion: one of f F e E g G a A; flags: 1 '-', 2 '+', 4 ' ', 8 '#',
   16 '0'; width: the minimum field width; precision: < 0 when not given. */
int __sq_format_double(void (*emit)(void *, char), void *context, unsigned long bits, int conversion, int flags,
                       int width, int precision) {
    struct output o = {emit, context};
    struct flags f;
    split_flags(flags, &f);
    int negative = (long)bits < 0;
    unsigned long magnitude = negative ? bits - 0x8000000000000000UL : bits;
    long field_bits = (long)(magnitude >> 52);
    long mantissa = (long)(magnitude - ((unsigned long)field_bits << 52));
    int upper = conversion == 'F' || conversion == 'E' || conversion == 'G' || conversion == 'A';
    const char *sign = negative ? "-" : f.plus ? "+" : f.space ? " " : "";

    if (field_bits == 2047) {
        const char *word = mantissa ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        int fill = field(&o, sign, 3, &f, width, 0);
        for (int k = 0; k < 3; k++) emit(context, word[k]);
        if (f.left) put_repeated(&o, ' ', fill);
        return (sign[0] ? 1 : 0) + 3 + fill;
    }
    if (conversion == 'a' || conversion == 'A')
        return print_hex(&o, field_bits, mantissa, sign, upper, &f, width, precision);

    int exponent = field_bits ? (int)field_bits - 1075 : -1074;
    if (field_bits) mantissa += 1L << 52;
    int style = conversion | 32; /* f, e or g */
    if (precision < 0) precision = 6;
    if (style == 'g' && precision == 0) precision = 1;

    struct decimal v;
    v.n = 0;
    v.point = 1;
    v.carried = 0;
    if (mantissa) {
        /* %f of a value below 2^(exponent+53) <= 10^-(precision+1) prints
           zeros: no digits to work out. */
        if (style != 'f' || (exponent + 53) * 10 > -(precision + 1) * 34)
            to_decimal(mantissa, exponent, style == 'e' ? precision + 1 : precision, style == 'f', &v);
        if (v.n == 0) v.point = 1;
    }
    int fraction = precision; /* digits after the point */
    int x = v.point - 1;      /* the exponent in %e style */
    if (style == 'g') {
        style = x < -4 || x >= precision ? 'e' : 'f';
        fraction = style == 'e' ? precision - 1 : precision - 1 - x;
        /* A value that reaches 10^precision only by rounding up shows no
           digits after the point, as the host's library prints it. */
        if (f.alternate && v.carried && x == precision) fraction = 0;
        if (!f.alternate) {
            int significant = style == 'e' ? v.n - 1 : v.n - v.point;
            if (fraction > significant) fraction = significant > 0 ? significant : 0;
        }
    }
    char exponent_digits[8];
    int exponent_length = 0;
    int whole = 1; /* digits before the point */
    if (style == 'e') {
        exponent_digits[0] = upper ? 'E' : 'e';
        exponent_length = 1 + exponent_text(v.n ? x : 0, 2, exponent_digits + 1);
    } else if (v.point > 1) {
        whole = v.point;
    }
    int point = fraction > 0 || f.alternate;
    int body = whole + point + fraction + exponent_length;
    int fill = field(&o, sign, body, &f, width, f.zero);
    int first = style == 'e' ? 0 : v.point - whole; /* index of the first digit shown */
    for (int k = 0; k < whole; k++) emit(context, digit_at(&v, first + k));
    if (point) emit(context, '.');
    for (int k = 0; k < fraction; k++) emit(context, digit_at(&v, first + whole + k));
    for (int k = 0; k < exponent_length; k++) emit(context, exponent_digits[k]);
    if (f.left) put_repeated(&o, ' ', fill);
    return (sign[0] ? 1 : 0) + body + fill;
}
