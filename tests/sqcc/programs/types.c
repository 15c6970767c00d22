/* Types: _Bool, the fixed-width types, enums, typedefs, unsigned bytes, arrays of arrays. */
#include <stdio.h>
#include <stdbool.h>
#include <stdint.h>
#include <string.h>
/* GREEN is set to 5, so BLUE, which follows it, is 6. */
enum color { RED, GREEN = 5, BLUE };
typedef struct node { int v; struct node *next; } node;
static const char *names[] = {"r", "g"};
int main(int argc, char **argv) {
    (void)argv;
    bool flag = 7;
    /* 300 stored in a uint8_t becomes 300 - 256 = 44. */
    uint8_t b = 300;
    int8_t c = -129;
    enum color col = BLUE;
    node n1 = {1, NULL}, n2 = {2, &n1};
    unsigned char buf[3] = {250, 251, 252};
    /* The sum 261 is stored as 261 - 256 = 5. */
    buf[1] += 10;
    printf("%d %d %d %d %d %d %s\n", flag, b, c, col, n2.next->v, buf[1], names[1]);
    printf("%d %p %p\n", argc >= 0, (void *)0, NULL);
    int arr[2][3] = {{1, 2, 3}, {4, 5, 6}};
    int total = 0;
    /* Row two counts double: (1 + 2 + 3) + 2 * (4 + 5 + 6) = 36. */
    for (int i = 0; i < 2; i++) for (int j = 0; j < 3; j++) total += arr[i][j] * (i + 1);
    char s[] = "abc";
    printf("%d %zu %d\n", total, sizeof s, s[2]);
    long m = -7;
    /* m / 4 truncates toward zero, giving -1. */
    printf("%ld %ld %lu\n", m >> 1, m / 4, (unsigned long)m >> 60);
    return 0;
}
