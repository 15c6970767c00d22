/* Jumps to an address where nothing is. */
#include <stdio.h>

int main(void) {
    void (*nowhere)(void) = (void (*)(void))0x7000000;
    printf("jumping\n");
    fflush(stdout);
    nowhere();
    printf("not reached\n");
    return 0;
}
