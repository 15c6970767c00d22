/* int16_t, int32_t and their unsigned forms: sizes in structs and arrays,
   wrap-around on stores, increments and 32-bit unsigned arithmetic, a
   32-bit hash and xorshift32, printf of int-sized conversions. */
#include <stdio.h>
#include <stdint.h>
#include <inttypes.h>
struct rec { uint8_t tag; int16_t small; int32_t mid; uint32_t u; int64_t big; };
static uint32_t fnv1a(const char *s) {
    uint32_t h = 2166136261u;
    /* The cast to uint8_t keeps bytes above 127 from sign-extending into h. An empty string
       returns the starting value untouched. */
    while (*s) { h ^= (uint8_t)*s++; h *= 16777619; }
    return h;
}
static uint32_t xorshift32(uint32_t *state) {
    uint32_t x = *state;
    /* A zero state stays zero forever, since every shift and xor of 0 gives 0. */
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    /* Writing x back makes successive calls continue the sequence. */
    return *state = x;
}
/* scanf into the narrow types through <inttypes.h>'s macros. */
static void scanning(void) {
    struct pair { int32_t a; int32_t b; int16_t c; uint16_t d; } p = { 1, 2, 3, 4 };
    /* All four conversions succeed, so n is 4; each SCN macro supplies the length modifier that
       matches its type. */
    int n = sscanf("-70000 12 -5 65000", "%" SCNd32 " %" SCNd32 " %" SCNd16 " %" SCNu16, &p.a, &p.b, &p.c, &p.d);
    printf("%d %" PRId32 " %" PRId32 " %" PRId16 " %" PRIu16 "\n", n, p.a, p.b, p.c, p.d);
}

int main(void) {
    scanning();
    struct rec r = { 200, -2, -70000, 4000000000u, -5 };
    printf("%zu %zu %zu %zu\n", sizeof(int16_t), sizeof(int32_t), sizeof(uint32_t), sizeof r);
    printf("%u %d %d %u %lld\n", r.tag, r.small, r.mid, r.u, (long long)r.big);
    /* Each store narrows modulo the width where conversion wraps: 40000 becomes -25536, 3000000000
       becomes -1294967296, -1 becomes 4294967295, and 300 becomes 44. */
    r.small = 40000; r.mid = 3000000000u; r.u = -1; r.tag = 300;
    printf("%d %d %u %u\n", r.small, r.mid, r.u, r.tag);
    printf("%08" PRIx32 " %" PRIu32 "\n", fnv1a("hello"), fnv1a(""));
    uint32_t st = 2463534242u;
    for (int i = 0; i < 3; i++) printf("%" PRIu32 " ", xorshift32(&st));
    uint32_t a = 0xFFFFFFF0u, b = 0x20;
    /* a + b wraps to 16, so a + b < a is 1; a * b keeps only the low 32 bits before the shift. */
    printf("\n%u %u %u %d\n", a + b, a * 3, (a * b) >> 4, a + b < a);
    /* us++ wraps to 0. ss++ computes 32768 as int, and converting it back to int16_t gives -32768
       where conversion wraps. */
    uint16_t us = 65535; us++; int16_t ss = 32767; ss++;
    printf("%u %d %d\n", us, ss, (int)(uint16_t)-1);
    int32_t arr[4] = {1, -1, 65536, -65536};
    int32_t *p = arr; p += 2;
    printf("%d %d %td %zu\n", *p, p[-1], p - arr, sizeof arr);
    uint32_t neg = ~0u; uint32_t sh = 1u << 31;
    printf("%u %u %u\n", neg, sh, ~sh);
    long x = -1; unsigned y = 1;
    /* Where long is wider than unsigned, y converts to long, so -1 < 1 gives 1. */
    printf("%d\n", x < y);
    return 0;
}
