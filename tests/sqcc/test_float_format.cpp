// The C library's floating-point printing (float_format.c) and reading
// (strtod.c), built for the host and compared with the host's snprintf,
// strtod and strtof: the same text, the same bits, the same end and errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
int __sq_format_double(void (*emit)(void*, char), void* context, unsigned long bits, int conversion, int flags,
                       int width, int precision);
unsigned long __sq_strtod(const char* s, char** end);
unsigned long __sq_strtof(const char* s, char** end);
}

namespace {

const char conversions[] = "fFeEgGaA";

// flags: 1 '-', 2 '+', 4 ' ', 8 '#', 16 '0'; precision < 0: none.
struct Shape {
    int conversion, flags, width, precision;
};

std::string format_of(const Shape& s) {
    std::string f = "%";
    const char* letters = "-+ #0";
    for (int k = 0; k < 5; ++k)
        if (s.flags & (1 << k)) f += letters[k];
    if (s.width) f += std::to_string(s.width);
    if (s.precision >= 0) {
        f += '.';
        f += std::to_string(s.precision);
    }
    f += static_cast<char>(s.conversion);
    return f;
}

void append(void* text, char c) { static_cast<std::string*>(text)->push_back(c); }

double as_double(unsigned long bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Ours and the host's text of one conversion, and what ours returned.
void expect_same_text(unsigned long bits, const Shape& s) {
    std::string ours;
    int length = __sq_format_double(append, &ours, bits, s.conversion, s.flags, s.width, s.precision);
    std::string format = format_of(s);
    int host_length = std::snprintf(nullptr, 0, format.c_str(), as_double(bits));
    std::string host(host_length + 1, '\0');
    std::snprintf(host.data(), host.size(), format.c_str(), as_double(bits));
    host.pop_back();
    ASSERT_EQ(ours, host) << format << " of bits " << std::hex << bits;
    ASSERT_EQ(length, host_length) << format;
}

const unsigned long edge_values[] = {
    0x0000000000000000, 0x8000000000000000,  // +0, -0
    0x3FE0000000000000, 0x4004000000000000,  // 0.5, 2.5: ties at precision 0
    0x3FC0000000000000, 0xBFF8000000000000,  // 0.125, -1.5
    0x400C000000000000, 0x3F50624DD2F1A9FC,  // 3.5, 0.001
    0x3FB999999999999A, 0x3FD5555555555555,  // 0.1, 1/3
    0x412E847F00000000, 0x40F869F000000000,  // 999999.5, 99999
    0x3EE4F8B588E368F1, 0x3F1A36E2EB1C432D,  // 1e-5, 1e-4: where %g changes style
    0x4341C37937E08000, 0x44B52D02C7E14AF6,  // 1e16, 1e23
    0x7FEFFFFFFFFFFFFF, 0x0010000000000000,  // the largest, the smallest normal
    0x000FFFFFFFFFFFFF, 0x0000000000000001,  // the largest, the smallest subnormal
    0x0008000000000000, 0x3FFFFFFFFFFFFFFF,  // 2^-1023, the double below 2
    0x7FF0000000000000, 0xFFF0000000000000,  // +-inf
    0x7FF8000000000000, 0xFFF8000000000001,  // nan, -nan with a payload
};

// Every conversion at every precision from none to 40 and some large ones,
// with a few flag sets and widths.
TEST(FloatFormat, EdgeValuesMatchTheHost) {
    const int precisions[] = {60, 100, 330, 1074, 1100};
    const Shape shapes[] = {{0, 0, 0, 0}, {0, 8, 0, 0}, {0, 2 | 16, 30, 0}, {0, 1 | 4, 25, 0}, {0, 16 | 8, 12, 0}};
    for (unsigned long bits : edge_values)
        for (const char* c = conversions; *c; ++c)
            for (Shape shape : shapes) {
                shape.conversion = *c;
                for (int p = -1; p <= 45; ++p) {
                    shape.precision = p;
                    expect_same_text(bits, shape);
                }
                for (int p : precisions) {
                    shape.precision = p;
                    expect_same_text(bits, shape);
                }
            }
}

// %g and %#g where rounding carries into a new leading digit.
TEST(FloatFormat, CarriesIntoANewDigitMatchTheHost) {
    const double values[] = {999999.5, 9999.5, 99.95, 9.96, 0.99995, 9.9999995, 0.000099999995, 99999.95, 9.5};
    for (double v : values) {
        unsigned long bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int flags : {0, 8})
            for (int p = -1; p <= 10; ++p) expect_same_text(bits, {'g', flags, 0, p});
    }
}

// Random bit patterns, and random values of ordinary size, with random
// conversions, flags, widths and precisions.
TEST(FloatFormat, RandomValuesMatchTheHost) {
    std::mt19937_64 random(20240611);
    for (int k = 0; k < 200000; ++k) {
        unsigned long bits = random();
        if (k % 2) {
            // exponent within 2^-60 .. 2^60
            unsigned long exponent = 1023 - 60 + random() % 121;
            bits = (bits & 0x800FFFFFFFFFFFFF) | exponent << 52;
        }
        Shape s{conversions[random() % 8], static_cast<int>(random() % 32), random() % 3 ? 0 : static_cast<int>(random() % 40),
               random() % 6 == 0 ? -1 : static_cast<int>(random() % 41)};
        expect_same_text(bits, s);
    }
}

struct Read {
    unsigned long bits;
    long used;
    int error;
};

Read ours_double(const char* s) {
    char* end;
    errno = 0;
    unsigned long bits = __sq_strtod(s, &end);
    return {bits, end - s, errno};
}

Read ours_float(const char* s) {
    char* end;
    errno = 0;
    unsigned long bits = __sq_strtof(s, &end);
    return {bits, end - s, errno};
}

Read host_double(const char* s) {
    char* end;
    errno = 0;
    double d = std::strtod(s, &end);
    Read r{0, end - s, errno};
    std::memcpy(&r.bits, &d, sizeof d);
    return r;
}

Read host_float(const char* s) {
    char* end;
    errno = 0;
    float f = std::strtof(s, &end);
    unsigned int bits;
    std::memcpy(&bits, &f, sizeof bits);
    return {bits, end - s, errno};
}

void expect_same_reading(const std::string& text) {
    const char* s = text.c_str();
    Read ours = ours_double(s), host = host_double(s);
    ASSERT_EQ(ours.bits, host.bits) << "strtod of " << text;
    ASSERT_EQ(ours.used, host.used) << "strtod of " << text;
    ASSERT_EQ(ours.error, host.error) << "strtod of " << text;
    ours = ours_float(s);
    host = host_float(s);
    ASSERT_EQ(ours.bits, host.bits) << "strtof of " << text;
    ASSERT_EQ(ours.used, host.used) << "strtof of " << text;
    ASSERT_EQ(ours.error, host.error) << "strtof of " << text;
}

TEST(ReadFloat, HardCasesMatchTheHost) {
    const char* texts[] = {
        // Subnormals, underflow and the boundary of the normal numbers.
        "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "2e-324", "3e-324", "1e-400",
        "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308", "0x1p-1074", "0x1p-1075",
        "0x1.000001p-1075", "0x1.fffffffffffffp-1023", "0x1.ffffffffffffffp-1023", "1e-45", "7e-46", "7.1e-46",
        "1.4e-45", "0x1p-149", "0x1.fffffep-127", "1.17549435e-38",
        // Overflow and the largest finite numbers.
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e400", "3.4028235e38",
        "3.4028236e38", "3.40282356779733661637539395458142568447e38", "3.40282356779733661637539395458142568448e38",
        "1e99999999999999999999", "1e-99999999999999999999", "0x1p99999999999999999999", "0e99999", "0x0p99999",
        // Ties to even.
        "9007199254740993", "9007199254740995", "9007199254740993.0000000000000000000000001", "16777217",
        "33554431", "0.000000000000000000000000000000000000000000001e45", "100000000000000000000000000000000000e-35",
        // Hexadecimal.
        "0x1.8p3", "0X1P+3", "0xA.Bp+1", "0x.8p1", "-0X.8P-2", "0x1.p", "0x1.8P-3junk", "0x", "0xg", "0X.P1",
        "0x123456789abcdef123456789p-20",
        // inf and nan.
        "inf", "-Infinity", "infinit", "  +inFinity", "nan", "-nan", "nan(", "nan()", "nan(0x5)", "-nan(123)",
        "nan(abc)", "nan(_a1)", "nan(010)", "NaN(0X1F)", "nan(0xfffffffffffff)", "nan(0x10000000000000)",
        "nan(0x3fffff)", "nan(-1)", "nan(99999999999999999999999)",
        // Where the number ends.
        "1e", "1e+", "1.5e", "5e-1x", ".e1", "-.5", "+.e3", "-", "", "  \t\n-12", "1_000", "-0", "5.", ".5",
        "00000000000000000000000000001", "0.1", "123.456"};
    for (const char* text : texts) expect_same_reading(text);
}

// Exact halves between neighbouring doubles, written out in full, and the
// same plus or minus a little; 800-digit texts.
TEST(ReadFloat, HalfwayCasesMatchTheHost) {
    std::mt19937_64 random(77);
    char text[1200];
    for (int k = 0; k < 3000; ++k) {
        unsigned long bits = random() & 0x7FEFFFFFFFFFFFFE;
        if (k % 3 == 0) bits &= 0x000FFFFFFFFFFFFF;  // subnormal
        long double half = (static_cast<long double>(as_double(bits)) + as_double(bits + 1)) / 2;
        std::snprintf(text, sizeof text, "%.800Le", half);  // exact: a half has at most 767 digits
        std::string exact = text;
        expect_same_reading(exact);
        size_t e = exact.find('e');
        std::string mantissa = exact.substr(0, e), exponent = exact.substr(e);
        expect_same_reading(mantissa + "0000001" + exponent);
        size_t last = mantissa.find_last_not_of('0');
        if (mantissa[last] > '0' && mantissa[last] <= '9') {
            mantissa[last]--;
            expect_same_reading(mantissa + "9999" + exponent);
        }
    }
    // 800 significant digits from a long run of nines and one more digit.
    std::string nines(799, '9');
    expect_same_reading("0." + nines + "5e-307");
    expect_same_reading("1." + nines + "e308");
    expect_same_reading(nines + "1e-1100");
}

// Random values written by %.17g (double), %.9g (float), %a and short %e
// come back as the same bits.
TEST(ReadFloat, RandomValuesMatchTheHost) {
    std::mt19937_64 random(5);
    char text[100];
    for (int k = 0; k < 100000; ++k) {
        unsigned long bits = random();
        double d = as_double(bits);
        if (d != d) continue;
        unsigned int low = static_cast<unsigned int>(bits);
        float f;
        std::memcpy(&f, &low, sizeof f);
        switch (k % 4) {
        case 0: std::snprintf(text, sizeof text, "%.17g", d); break;
        case 1: std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f)); break;
        case 2: std::snprintf(text, sizeof text, "%a", d); break;
        default: std::snprintf(text, sizeof text, "%.*e", static_cast<int>(random() % 25), d);
        }
        expect_same_reading(text);
    }
}

}  // namespace
