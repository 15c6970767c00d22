/* The rarer functions of <string.h>, <stdlib.h> and <ctype.h>: tokens,
   spans, bounded appends, copies, binary search, character classes. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Comparing instead of subtracting keeps the result from overflowing for widely separated longs. */
static int compare_long(const void *a, const void *b) {
    long x = *(const long *)a, y = *(const long *)b;
    return (x > y) - (x < y);
}

int main(void) {
    char text[] = "  alpha, beta;;gamma ,delta  ";
    /* strtok treats runs of delimiters as one and never returns empty tokens:
       <alpha><beta><gamma><delta>. */
    for (char *t = strtok(text, " ,;"); t; t = strtok(NULL, " ,;")) printf("<%s>", t);
    /* Prints 6, 4, 0, and 3: with an empty reject set, strcspn returns the whole length. */
    printf("\n%zu %zu %zu %zu\n", strspn("abcabcx", "abc"), strcspn("hello world", " o"), strspn("", "a"),
           strcspn("abc", ""));
    const char *s = "find the vowel";
    printf("%s|%s|%p\n", strpbrk(s, "aeiou"), (char *)memchr(s, 'v', 14), memchr(s, 'z', 14));
    char buf[16] = "ab";
    /* Only "cde" is appended, giving "abcde"; then all of "XY", shorter than its limit, giving
       "abcdeXY" of length 7. */
    strncat(buf, "cdefgh", 3);
    strncat(buf, "XY", 10);
    printf("%s %zu\n", buf, strlen(buf));
    char *copy = strdup(buf);
    copy[0] = 'Z';
    printf("%s %s\n", buf, copy);
    free(copy);
    long sorted[] = {-5, 0, 3, 3, 8, 13, 21, 100};
    long keys[] = {-5, 100, 13, 4, -6, 101, 0};
    for (int k = 0; k < 7; k++) {
        long *found = bsearch(&keys[k], sorted, 8, sizeof sorted[0], compare_long);
        /* Found keys print their index, such as 13 at 5; 4, -6 and 101 are absent and print -1. */
        printf("%ld:%ld ", keys[k], found ? (long)(found - sorted) : -1L);
    }
    /* With a count of zero there is nothing to search, so bsearch returns a null pointer. */
    printf("\n%p\n", bsearch(&keys[0], sorted, 0, sizeof sorted[0], compare_long));
    int classes = 0;
    /* The weights 1, 2 and 4 fold the three class tests into one total. */
    for (int c = 0; c < 128; c++) classes += (iscntrl(c) != 0) + 2 * (isgraph(c) != 0) + 4 * (ispunct(c) != 0);
    printf("%d\n", classes);
    return 0;
}
