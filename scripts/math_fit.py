# Prints the polynomial coefficients (Chebyshev fits, near minimax), constants and
# tables that math.c uses, with the fit error of each polynomial. Needs mpmath.
from mpmath import mp, mpf, chebyfit, exp, log, sin, cos, atan, asin, sinh, cosh, pi, sqrt, nstr, floor
import struct
mp.prec = 1500
def hx(v):
    return float(v).hex()
def show(name, coeffs):
    print("/* %s */" % name)
    for i, c in enumerate(coeffs):
        print("  %s = %s," % ("%s%d" % (name, i), float(c).hex()))
def fit(name, f, a, b, deg):
    c, err = chebyfit(f, [a, b], deg + 1, error=True)
    c = c[::-1]  # ascending
    print("/* %s max err %s */" % (name, nstr(err, 3)))
    print("static const double %s[] = {%s};" % (name, ", ".join(hx(x) for x in c)))

def q_exp(z):
    if z == 0: return mpf(1)/6
    r = sqrt(z); return (r*(exp(r)+1)/(exp(r)-1) - 2)/z
fit("EXP_Q", q_exp, 0, mpf(0.3466)**2, 4)
def p_log(r):
    if r == 0: return mpf(1)/3
    return (log(1+r) - r + r*r/2)/r**3
fit("LOG_P", p_log, -0.0092, 0.0092, 6)
def s_sin(z):
    if z == 0: return -mpf(1)/6
    x = sqrt(z); return (sin(x) - x)/x**3
fit("SIN_S", s_sin, 0, (pi/4)**2, 6)
def c_cos(z):
    if z == 0: return mpf(1)/24
    x = sqrt(z); return (cos(x) - 1 + z/2)/z**2
fit("COS_C", c_cos, 0, (pi/4)**2, 5)
def a_atan(z):
    if z == 0: return -mpf(1)/3
    x = sqrt(z); return (atan(x) - x)/x**3
fit("ATAN_A", a_atan, 0, mpf(1)/256, 5)
def h_sinh(z):
    if z == 0: return mpf(1)/6
    x = sqrt(z); return (sinh(x) - x)/x**3
fit("SINH_H", h_sinh, 0, mpf(1)/4, 5)
def k_cosh(z):
    if z == 0: return mpf(1)/24
    x = sqrt(z); return (cosh(x) - 1 - z/2)/z**2
fit("COSH_K", k_cosh, 0, mpf(0.25), 4)

def split(v, bits):
    e = int(floor(log(abs(v), 2)))
    h = floor(v * mpf(2)**(bits - 1 - e)) / mpf(2)**(bits - 1 - e)
    return h, v - h
l2h, l2l = split(log(2), 42)
print("LN2_HI", hx(l2h), "LN2_LO", hx(l2l))
print("INV_LN2", hx(1/log(2)))
for nm, v in (("LOG2E", 1/log(2)), ("LOG10E", 1/log(10)), ("PIO2", pi/2), ("PI", pi), ("LN2", log(2))):
    h = mpf(float(v)); print(nm, "hi", hx(h), "lo", hx(v - h))
# Cody-Waite pi/2 in three 33-bit pieces
p = pi/2
p1, rest = split(p, 33); p2, rest = split(rest, 33); p3, rest = split(rest, 33); p4 = mpf(float(rest))
print("PIO2_1", hx(p1), "PIO2_2", hx(p2), "PIO2_3", hx(p3), "PIO2_4", hx(p4))
c, err = chebyfit(lambda m: m**(mpf(1)/3), [1, 8], 4, error=True)
print("CBRT0", [hx(v) for v in c[::-1]], nstr(err, 3))
print("INV_PIO2", hx(2/pi))
# log table: j = 0..64, c = 1 + j/64, invc rounded to 9 significant bits; the
# last row (invc = 1/2) uses the 42-bit split of ln 2 so that it cancels k * ln 2
print("static const double LOG_TAB[65][3] = {")
for j in range(65):
    c = 1 + mpf(j)/64
    inv = 1/c
    e = int(floor(log(inv, 2)))
    q = floor(inv * 2**(8 - e) + mpf(0.5)) / 2**(8 - e)
    v = -log(q)
    h = l2h if j == 64 else mpf(float(v))
    print("  {%s, %s, %s}," % (hx(q), hx(h), hx(v - h)))
print("};")
print("static const double ATAN_TAB[9][2] = {")
for j in range(9):
    v = atan(mpf(j)/8); h = mpf(float(v))
    print("  {%s, %s}," % (hx(h), hx(v - h)))
print("};")
# 2/pi bits, 20 words of 64 bits
v = 2/pi
words = []
for i in range(20):
    v *= mpf(2)**64
    w = int(floor(v)); v -= w
    words.append(w)
print("static const unsigned long TWO_OVER_PI_BITS[20] = {")
print(",\n".join("  0x%016xUL" % w for w in words))
print("};")
# e^x = 2^m * 2^(j/64) * e^v with |v| <= ln2/128
def e_exp(v):
    if v == 0: return mpf(1)/2
    return (exp(v) - 1 - v)/v**2
fit("EXP_E", e_exp, -log(2)/128, log(2)/128, 4)
h, l = split(log(2)/64, 36)
print("LN2_64_HI", hx(h), "LN2_64_LO", hx(l), "INV_LN2_64", hx(64/log(2)))
print("static const double EXP_TAB[64][2] = {")
for j in range(64):
    v = mpf(2)**(mpf(j)/64); h = mpf(float(v))
    print("  {%s, %s}," % (hx(h), hx(v - h)))
print("};")
# asin x = x + x^3 P(x^2) on |x| <= 1/2
def p_asin(z):
    if z == 0: return mpf(1)/6
    x = sqrt(z); return (asin(x)/x - 1)/z
fit("ASIN_P", p_asin, 0, mpf(1)/4, 12)
