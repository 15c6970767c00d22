/* Checksums and hashes: CRC-32 with a table, Adler-32, FNV-1a (32 and 64),
   djb2, a Fletcher-16, and an MD5-style compression round on masked
   unsigned longs. */
#include <stdio.h>
#include <string.h>
#include <stdint.h>
#include <inttypes.h>

/* Must be filled by crc32_init before crc32 is called. */
static uint32_t crc_table[256];

/* Each entry is the CRC of one byte value after eight shift steps with the reflected polynomial
   0xEDB88320. */
static void crc32_init(void)
{
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

static uint32_t crc32(const unsigned char *buf, size_t len)
{
    /* The register starts at all ones and is inverted at the end, so an empty input gives 0. */
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; i++)
        c = crc_table[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static uint32_t adler32(const unsigned char *buf, size_t len)
{
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < len; i++) {
        /* Both sums are taken modulo 65521; for "a", a = 98 and b = 98, giving 0x00620062. */
        a = (a + buf[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

static uint32_t fnv1a32(const char *s)
{
    /* The standard FNV offset basis and prime; xor before multiply is what makes it the 1a
       variant. */
    uint32_t h = 2166136261u;
    while (*s) {
        h ^= (unsigned char)*s++;
        h *= 16777619u;
    }
    return h;
}

static uint64_t fnv1a64(const char *s)
{
    uint64_t h = 14695981039346656037ULL;
    while (*s) {
        h ^= (unsigned char)*s++;
        h *= 1099511628211ULL;
    }
    return h;
}

static unsigned long djb2(const char *s)
{
    unsigned long h = 5381;
    int c;
    while ((c = (unsigned char)*s++))
        h = ((h << 5) + h + c) & 0xFFFFFFFFUL;
    return h;
}

static unsigned fletcher16(const unsigned char *d, size_t n)
{
    unsigned s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; i++) {
        /* Both running sums are taken mod 255; s2 forms the high byte of the result and s1 the low
           byte. */
        s1 = (s1 + d[i]) % 255;
        s2 = (s2 + s1) % 255;
    }
    return (s2 << 8) | s1;
}

/* An MD5-shaped digest: 64 steps over 16 little-endian words. */
#define M32 0xFFFFFFFFUL
/* x must already fit in 32 bits and c must lie between 1 and 31; every entry of shifts is between
   4 and 23. */
#define ROTL(x, c) ((((x) << (c)) | ((x) >> (32 - (c)))) & M32)

static const unsigned char shifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21
};

/* Per-step additive constants; init_k must fill them before digest runs. */
static unsigned long K[64];

static void init_k(void)
{
    /* Not the sine table: a deterministic stand-in from an LCG. */
    unsigned long x = 0x67452301UL;
    for (int i = 0; i < 64; i++) {
        /* A 32-bit linear congruential step; xoring in i << 24 makes each entry depend on its step
           number too. */
        x = (x * 1103515245UL + 12345UL) & M32;
        K[i] = x ^ ((unsigned long)i << 24);
    }
}

static void digest(const unsigned char *msg, size_t len, unsigned long out[4])
{
    unsigned long h0 = 0x67452301UL, h1 = 0xefcdab89UL, h2 = 0x98badcfeUL, h3 = 0x10325476UL;
    unsigned char block[64];
    /* Padding needs the 0x80 byte plus an 8-byte length, hence len + 9, rounded up to whole
       64-byte blocks: 0 bytes give one block, and 56 bytes give two. */
    size_t total = len + 9;
    size_t padded = (total + 63) / 64 * 64;
    for (size_t off = 0; off < padded; off += 64) {
        for (int i = 0; i < 64; i++) {
            size_t k = off + i;
            /* Each block is built on the fly from message bytes, the 0x80 marker, zeros, and
               finally the bit length stored low byte first. */
            if (k < len) block[i] = msg[k];
            else if (k == len) block[i] = 0x80;
            else if (k >= padded - 8) block[i] = (unsigned char)(((uint64_t)len * 8) >> (8 * (k - (padded - 8))));
            else block[i] = 0;
        }
        unsigned long w[16];
        for (int i = 0; i < 16; i++)
            w[i] = (unsigned long)block[4 * i] | (unsigned long)block[4 * i + 1] << 8 |
                   (unsigned long)block[4 * i + 2] << 16 | (unsigned long)block[4 * i + 3] << 24;
        unsigned long a = h0, b = h1, c = h2, d = h3;
        for (int i = 0; i < 64; i++) {
            unsigned long f;
            int g;
            /* The 64 steps form four rounds of 16, each with its own mixing function and order of
               message words. */
            switch (i / 16) {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            /* ~d is masked because unsigned long may be wider than 32 bits. */
            default: f = c ^ (b | (~d & M32)); g = (7 * i) % 16; break;
            }
            f = (f + a + K[i] + w[g]) & M32;
            /* The four registers rotate one place each step, with only b getting the new mixed
               value. */
            a = d;
            d = c;
            c = b;
            b = (b + ROTL(f, shifts[i])) & M32;
        }
        /* Each block's result is added into the running state, modulo 2^32. */
        h0 = (h0 + a) & M32;
        h1 = (h1 + b) & M32;
        h2 = (h2 + c) & M32;
        h3 = (h3 + d) & M32;
    }
    out[0] = h0; out[1] = h1; out[2] = h2; out[3] = h3;
}

int main(void)
{
    static const char *inputs[] = {
        "", "a", "abc", "message digest", "The quick brown fox jumps over the lazy dog",
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
    };
    crc32_init();
    init_k();
    uint32_t mix = 0;
    for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
        const char *s = inputs[i];
        size_t n = strlen(s);
        unsigned long d[4];
        digest((const unsigned char *)s, n, d);
        uint32_t c = crc32((const unsigned char *)s, n);
        /* Shows at most 20 characters of the input and marks longer inputs with "...". */
        printf("\"%.20s\"%s\n", s, n > 20 ? "..." : "");
        printf("  crc32 %08" PRIx32 "  adler %08" PRIX32 "  fnv32 %08" PRIx32 "\n",
               c, adler32((const unsigned char *)s, n), fnv1a32(s));
        printf("  fnv64 %016" PRIx64 "  djb2 %lu  fletcher %04x\n",
               fnv1a64(s), djb2(s), fletcher16((const unsigned char *)s, n));
        printf("  digest %08lx%08lx%08lx%08lx\n", d[0], d[1], d[2], d[3]);
        mix ^= c;
    }
    printf("crc table[1]=%08" PRIx32 " [255]=%08" PRIx32 "\n", crc_table[1], crc_table[255]);
    /* The xor of all the CRCs, reduced mod 251, keeps the exit status below 256. */
    return (int)(mix % 251);
}
