/* Bit-fields: the code sqcc makes reads and writes width bits of a word,
   shift bits up from its least significant bit, through these two. */

long __sq_bits_get(unsigned long word, long shift, long width, long is_signed) {
    unsigned long v = shift ? word >> shift : word;
    if (width == 64) return (long)v;
    unsigned long whole = 1UL << width;
    v = v % whole;
    if (is_signed && v >= whole / 2) return (long)(v - whole);
    return (long)v;
}

unsigned long __sq_bits_set(unsigned long word, long shift, long width, unsigned long value) {
    if (width == 64) return value;
    unsigned long whole = 1UL << width, unit = 1UL << shift;
    unsigned long old = (word >> shift) % whole;
    return word - old * unit + value % whole * unit;
}
