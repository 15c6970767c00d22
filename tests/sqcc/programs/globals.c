/* Globals and statics with constant initialisers. */
#include <stdio.h>
long counter = 3;
/* The fourth element is not listed, so it is zero. */
long table[4] = {10, 20, 30};
char greeting[] = "hi there";
const char *words[] = {"alpha", "beta", 0};
struct pair { long key; const char *value; } pairs[2] = {{1, "one"}, {2, "two"}};
/* An address constant; *middle reads 30. */
long *middle = &table[2];
static long hidden;
/* Without inner braces, 1 and 2 fill a[0] and a[1], leaving a[2] and b zero. */
struct wrapped { long a[3]; long b; } elided = {1, 2,};  /* the array's braces left out */
long next_id(void) {
    /* Initialised once, so successive calls return 100 and then 101. */
    static long id = 100;
    return id++;
}
int main(void) {
    hidden = counter * 2;
    printf("%ld %ld %ld %ld\n", counter, table[1], table[3], hidden);
    printf("%s %c %s %s\n", greeting, greeting[3], words[0], words[1]);
    printf("%ld %s %ld\n", pairs[1].key, pairs[0].value, *middle);
    long a = next_id(), b = next_id();
    printf("%ld %ld %d\n", a, b, words[2] == 0);
    /* 4, 5 and 6 fill a, and 7 falls through to b. */
    struct wrapped local = {4, 5, 6, 7,};
    printf("%ld %ld %ld %ld %ld\n", elided.a[1], elided.a[2], elided.b, local.a[2], local.b);
    /* "hi there" is eight characters plus its terminator, so the exit status is 9. */
    return (int)sizeof(greeting);
}
