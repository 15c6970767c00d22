/* printf's formatting, into a stream or a buffer. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

/* Where formatted output goes: a stream, or a buffer of size bytes. */
struct sink {
    FILE *stream;
    char *buffer;
    size_t size;
    /* Counts every byte offered, including bytes a full buffer dropped, so the return value and %n
       report the untruncated length. */
    size_t length;
    int failed;  /* the stream refused a byte */
};

/* Gives the byte to the stream when there is no buffer; otherwise it stores the byte only while
   one slot is left for the terminator. For example, with size 4 only indexes 0 to 2 get bytes. The
   length is counted either way. */
static void put(struct sink *sink, char c) {
    if (!sink->buffer) {
        if (fputc(c, sink->stream) == EOF) sink->failed = 1;
    } else if (sink->length + 1 < sink->size) {
        sink->buffer[sink->length] = c;
    }
    sink->length++;
}

/* Twenty powers, from ten to the nineteenth down to one, one for each decimal digit a 64-bit value
   can have. */
static const unsigned long powers_of_ten[] = {
    10000000000000000000UL, 1000000000000000000UL, 100000000000000000UL, 10000000000000000UL,
    1000000000000000UL,     100000000000000UL,     10000000000000UL,     1000000000000UL,
    100000000000UL,         10000000000UL,         1000000000UL,         100000000UL,
    10000000UL,             1000000UL,             100000UL,             10000UL,
    1000UL,                 100UL,                 10UL,                 1UL};

/* The decimal digits of v, by subtracting powers of ten (division is the
   machine's slowest operation). */
static int decimal(unsigned long v, char *digits) {
    int n = 0;
    /* Each power is subtracted as often as it fits, which gives its digit. For 305, every place
       above the hundreds yields '0' and is dropped, then 3, 0 and 5 are kept. */
    for (int k = 0; k < 20; k++) {
        unsigned long p = powers_of_ten[k];
        char d = '0';
        while (v >= p) {
            v -= p;
            d++;
        }
        /* Leading zeros are skipped until a nonzero digit appears; the k == 19 case keeps one '0'
           when v is zero. */
        if (d != '0' || n > 0 || k == 19) digits[n++] = d;
    }
    return n;
}

/* Hexadecimal digits from the top, four bits at a time by doubling. */
static int hexadecimal(unsigned long v, char *digits, int upper) {
    const char *letters = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    for (int k = 0; k < 16; k++) {
        int d = 0;
        for (int b = 0; b < 4; b++) {
            /* The cast to long makes the top bit the sign, so each doubling shifts that bit into
               d. After four rounds, d holds the top nibble. */
            d = d + d + ((long)v < 0);
            v = v + v;
        }
        /* As in decimal, leading zero nibbles are dropped, and the last one is always kept. 0xA0
           gives "a0". */
        if (d != 0 || n > 0 || k == 15) digits[n++] = letters[d];
    }
    return n;
}

/* Octal digits from the bottom, three bits at a time. */
static int octal(unsigned long v, char *digits) {
    /* Twenty-four bytes hold the at most 22 octal digits of a 64-bit value. The do-while yields
       "0" for zero. */
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = (char)('0' + (v & 7));
        v >>= 3;
    } while (v);
    for (int k = 0; k < n; k++) digits[k] = reversed[n - 1 - k];
    return n;
}

/* The flags arrive packed as bits: left 1, plus 2, space 4, alternate 8, zero 16. */
int __sq_format_double(void (*emit)(void *, char), void *context, unsigned long bits, int conversion, int flags,
                       int width, int precision);

/* Adapts put to the untyped callback signature that __sq_format_double expects. */
static void put_byte(void *sink, char c) { put(sink, c); }

/* Sign-extends the low bytes, so 0xFFFFFFFF with bytes 4 becomes -1. Eight bytes pass through
   unchanged. */
static long as_signed(long v, int bytes) {
    if (bytes == 4) return (int32_t)v;
    if (bytes == 2) return (int16_t)v;
    if (bytes == 1) return (signed char)v;
    return v;
}

static unsigned long as_unsigned(unsigned long v, int bytes) {
    if (bytes == 4) return (uint32_t)v;
    if (bytes == 2) return (uint16_t)v;
    if (bytes == 1) return (unsigned char)v;
    return v;
}

static void pad(struct sink *sink, char c, int count) {
    while (count-- > 0) put(sink, c);
}

static int format(struct sink *sink, const char *f, va_list ap) {
    while (*f) {
        if (*f != '%') {
            put(sink, *f++);
            continue;
        }
        f++;
        /* A precision of -1 means none was written. */
        int left = 0, zero = 0, plus = 0, space = 0, alternate = 0, width = 0, precision = -1;
        for (;; f++) {
            if (*f == '-') left = 1;
            else if (*f == '0') zero = 1;
            else if (*f == '+') plus = 1;
            else if (*f == ' ') space = 1;
            else if (*f == '#') alternate = 1;
            else break;
        }
        if (*f == '*') {
            width = va_arg(ap, int);
            /* A negative '*' width means left-justify with its magnitude. */
            if (width < 0) {
                left = 1;
                width = -width;
            }
            f++;
        }
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        if (*f == '.') {
            f++;
            precision = 0;
            if (*f == '*') {
                precision = va_arg(ap, int);
                f++;
            }
            while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
        }
        /* An integer's width as the host's C has it: int (no modifier) has
           32 bits there, so its conversions take the argument's low 32. */
        int bytes = 4;
        /* A first h sets 2 and a second sets 1 (hh); every other modifier sets 8. */
        while (*f == 'l' || *f == 'z' || *f == 'h' || *f == 'j' || *f == 't' || *f == 'L') {
            if (*f == 'h')
                bytes = bytes == 2 ? 1 : 2;
            else
                bytes = 8;
            f++;
        }
        char digits[24];
        const char *text = digits;
        int length = 0;
        const char *prefix = "";
        char conversion = *f;
        /* A '%' at the very end stops the loop, though the buffer is still terminated below. */
        if (conversion == 0) break;
        f++;
        if (conversion == 'n') {
            /* The count so far: into a char for hh; any other integer
               (short and int too) is a word on this machine. */
            void *count = va_arg(ap, void *);
            /* Stores the count so far, which includes bytes the buffer could not hold. */
            if (bytes == 1) *(signed char *)count = (signed char)sink->length;
            else *(long *)count = (long)sink->length;
            continue;
        }
        if (conversion == 'd' || conversion == 'i') {
            long v = as_signed(va_arg(ap, long), bytes);
            if (v < 0) {
                prefix = "-";
                /* Negating in unsigned arithmetic keeps the most negative long exact: it yields
                   9223372036854775808. */
                length = decimal(-(unsigned long)v, digits);
            } else {
                prefix = plus ? "+" : space ? " " : "";
                length = decimal(v, digits);
            }
        } else if (conversion == 'u') {
            length = decimal(as_unsigned(va_arg(ap, unsigned long), bytes), digits);
        } else if (conversion == 'x' || conversion == 'X') {
            unsigned long v = as_unsigned(va_arg(ap, unsigned long), bytes);
            length = hexadecimal(v, digits, conversion == 'X');
            /* Following C's %#x, a zero value gets no 0x prefix. */
            if (alternate && v) prefix = conversion == 'X' ? "0X" : "0x";
        } else if (conversion == 'o') {
            length = octal(as_unsigned(va_arg(ap, unsigned long), bytes), digits);
            /* '#' makes the first digit a 0 (precision may already do so). */
            if (alternate && digits[0] != '0' && precision <= length) prefix = "0";
        } else if (conversion == 'p') {
            void *p = va_arg(ap, void *);
            if (p) {
                prefix = "0x";
                length = hexadecimal((unsigned long)p, digits, 0);
            } else {
                text = "(nil)";
                length = 5;
            }
        } else if (conversion == 'f' || conversion == 'F' || conversion == 'e' || conversion == 'E' ||
                   conversion == 'g' || conversion == 'G' || conversion == 'a' || conversion == 'A') {
            /* A double comes as one word holding its bits. */
            unsigned long bits = va_arg(ap, unsigned long);
            /* The helper handles floating conversions entirely, including width, precision and
               flags, and writes straight into the sink. */
            __sq_format_double(put_byte, sink, bits, conversion, left + plus * 2 + space * 4 + alternate * 8 + zero * 16,
                               width, precision);
            continue;
        } else if (conversion == 'c') {
            digits[0] = (char)va_arg(ap, int);
            length = 1;
        } else if (conversion == 's') {
            text = va_arg(ap, const char *);
            if (!text) text = "(null)";
            while (text[length] && (precision < 0 || length < precision)) length++;
        } else if (conversion == '%') {
            digits[0] = '%';
            length = 1;
        } else {
            /* An unknown conversion letter is echoed literally, together with its '%'. */
            put(sink, '%');
            put(sink, conversion);
            continue;
        }
        /* Pointers count as numeric here; floating conversions never reach this point. */
        int numeric = conversion != 's' && conversion != 'c' && conversion != '%';
        /* A zero printed with precision 0 has no digits. */
        if (numeric && precision == 0 && length == 1 && digits[0] == '0' && conversion != 'p' &&
            !(conversion == 'o' && alternate))
            length = 0;
        int zeros = 0;
        /* Precision pads with leading zeros, so %.5d of 42 prints 00042. */
        if (precision > length && conversion != 's' && conversion != 'c' && conversion != '%') zeros = precision - length;
        int prefix_length = 0;
        while (prefix[prefix_length]) prefix_length++;
        /* The fill may come out negative, and pad then writes nothing. */
        int fill = width - length - zeros - prefix_length;
        /* The '0' flag applies only without '-' or a precision; it turns the space fill into zeros
           after the prefix. %#08x of 255 has length 2, prefix 2 and fill 4, so it prints 0x0000ff. */
        if (zero && !left && precision < 0 && conversion != 's' && conversion != 'c') {
            zeros += fill > 0 ? fill : 0;
            fill = 0;
        }
        if (!left) pad(sink, ' ', fill);
        for (int k = 0; k < prefix_length; k++) put(sink, prefix[k]);
        pad(sink, '0', zeros);
        for (int k = 0; k < length; k++) put(sink, text[k]);
        if (left) pad(sink, ' ', fill);
    }
    /* Terminates after the last stored byte, or in the last slot when the output was cut. */
    if (sink->buffer && sink->size > 0) sink->buffer[sink->length < sink->size ? sink->length : sink->size - 1] = 0;
    return (int)sink->length;
}

int vfprintf(FILE *stream, const char *f, va_list ap) {
    struct sink sink = {stream, 0, 0, 0, 0};
    int n = format(&sink, f, ap);
    /* Returns -1 if any byte was refused, though the rest of the format is still attempted. */
    return sink.failed ? -1 : n;
}

int vprintf(const char *f, va_list ap) { return vfprintf(stdout, f, ap); }

int fprintf(FILE *stream, const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    int n = vfprintf(stream, f, ap);
    va_end(ap);
    return n;
}

int printf(const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    int n = vfprintf(stdout, f, ap);
    va_end(ap);
    return n;
}

int vsnprintf(char *buffer, size_t size, const char *f, va_list ap) {
    struct sink sink = {0, buffer, size, 0, 0};
    /* With no buffer, size 0 makes put store nothing and skips the terminator, so only the length
       is computed. */
    if (!buffer) sink.size = 0;
    char dummy[1];
    /* The dummy keeps sink.buffer non-null, so put takes the buffer branch and never touches the
       null stream. */
    if (!buffer) sink.buffer = dummy;
    return format(&sink, f, ap);
}

int snprintf(char *buffer, size_t size, const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(buffer, size, f, ap);
    va_end(ap);
    return n;
}

int sprintf(char *buffer, const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    /* Without a size, a bound this large lets every byte be stored. */
    int n = vsnprintf(buffer, (size_t)-1 / 2, f, ap);
    va_end(ap);
    return n;
}
