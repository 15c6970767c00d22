/* The C library: printf formats, strings, ctype, memory allocation. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(void) {
    /* %05d pads 42 with zeros to "00042", while %-5d left-aligns -42 as "-42" followed by two
       spaces. */
    printf("[%5d|%-5d|%05d|%x|%X|%c|%s|%%|%u]\n", 42, -42, 42, 255, 255, 'q', "str", 7);
    printf("[%ld|%lld|%zu|%i|%8s|%-6s|]\n", -9000000000L, 123456789012LL, (size_t)12, -1, "right", "left");
    char buf[32];
    strcpy(buf, "hello");
    strcat(buf, ", world");
    printf("%s %ld %d %d\n", buf, (long)strlen(buf), strcmp("abc", "abd") < 0, strncmp("abcx", "abcy", 3));
    printf("%s %s\n", strchr(buf, 'w'), strchr(buf, 'z') == NULL ? "none" : "?");
    char copy[8];
    strncpy(copy, "abcdefghij", 7);
    copy[7] = 0;
    /* memmove allows overlap: "abcdefg" becomes "aabcdfg" because "abcd" is shifted one place
       right. */
    memmove(copy + 1, copy, 4);
    printf("%s %d\n", copy, memcmp("abc", "abd", 3) < 0);
    printf("%d %d %d %d %c %c\n", isdigit('7') != 0, isalpha('!') != 0, isspace('\t') != 0, isupper('a'), toupper('b'),
           tolower('C'));
    /* atoi skips the leading spaces and stops at 'x', giving -123. */
    printf("%d %ld %d\n", abs(-5), labs(-7L), atoi("  -123x"));
    long *v = malloc(10 * sizeof(long));
    for (int i = 0; i < 10; i++) v[i] = i * i;
    v = realloc(v, 20 * sizeof(long));
    long *z = calloc(4, sizeof(long));
    printf("%ld %ld %ld\n", v[9], v[3], z[3]);
    free(v);
    free(z);
    char *s = malloc(6);
    memset(s, 'z', 5);
    s[5] = 0;
    puts(s);
    /* Only "1234-" and a terminator fit in 6 bytes, yet snprintf returns 9, the length the full
       text would need. */
    int n = snprintf(buf, 6, "%d-%d", 1234, 5678);
    printf("%s %d\n", buf, n);
    exit(4);
}
