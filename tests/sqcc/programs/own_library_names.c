/* A program may define functions and variables that the C library has too:
   its own definitions are the ones used, as with any linker, and the
   library's other functions keep working. */
#include <stdio.h>
#include <string.h>

long bsearch = 3;

char *strdup(const char *s) {
    static char copies[4][16];
    static int next;
    char *copy = copies[next++ % 4];
    copy[0] = '#';
    strncpy(copy + 1, s, 14);
    copy[15] = 0;
    return copy;
}

void qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *)) {
    char *bytes = base, swap[64];
    for (size_t i = 1; i < count; i++)
        for (size_t j = i; j > 0 && compare(bytes + (j - 1) * size, bytes + j * size) > 0; j--) {
            memcpy(swap, bytes + j * size, size);
            memcpy(bytes + j * size, bytes + (j - 1) * size, size);
            memcpy(bytes + (j - 1) * size, swap, size);
        }
}

static int by_value(const void *a, const void *b) { return *(const long *)a - *(const long *)b; }

int main(void) {
    long v[] = {5, -2, 9, 0, 3};
    qsort(v, 5, sizeof v[0], by_value);
    for (int i = 0; i < 5; i++) printf("%ld ", v[i]);
    printf("%s %s %ld %zu\n", strdup("own"), strdup("copy"), bsearch, strlen(strdup("abc")));
    return 0;
}
