/* The preprocessor: macros, conditionals and -D. */
#include <stdio.h>
/* The parentheses matter: SQUARE(LIMIT + 1) becomes ((3 + 1) * (3 + 1)), which is 16. */
#define SQUARE(x) ((x) * (x))
#define LIMIT 3
#if LIMIT > 2 && defined(SQ_DEFINED)
#define MODE "on"
#elif LIMIT
#define MODE "limit"
#else
#define MODE "off"
#endif
int main(void) {
#ifdef SQ_DEFINED
    long d = SQ_DEFINED;
#else
    long d = 0;
#endif
    printf("%ld %s %ld\n", SQUARE(LIMIT + 1), MODE, d);
    printf("%d %d\n", (int)sizeof(long), (int)sizeof(char));
    return 0;
}
