/* Jumps to an address where nothing is (high in the programs' memory,
   where no region reaches in a test). */
#include <stdio.h>

int main(void) {
    void (*nowhere)(void) = (void (*)(void))0x1F000000;
    printf("jumping\n");
    fflush(stdout);
    nowhere();
    printf("not reached\n");
    return 0;
}
