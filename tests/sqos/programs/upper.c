/* Prints its arguments, then standard input in capitals; exits with 3. */
#include <ctype.h>
#include <stdio.h>

int main(int argc, char **argv) {
    for (int k = 0; k < argc; k++) printf("argv[%d]=%s\n", k, argv[k]);
    int c;
    while ((c = getchar()) != EOF) putchar(toupper(c));
    return 3;
}
