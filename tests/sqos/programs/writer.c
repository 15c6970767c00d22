/* writer ROUNDS: writes files f0..f9 over and over (each round a file of a
   size that changes), renaming and removing as it goes, so that a power
   cut finds the file system in the middle of every kind of change. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    long rounds = argc > 1 ? atol(argv[1]) : 1000;
    static char block[3000];
    for (long r = 0; r < rounds; r++) {
        char name[32], other[32];
        sprintf(name, "f%ld", r % 10);
        sprintf(other, "g%ld", r % 10);
        FILE *f = fopen(name, "w");
        if (!f) return 1;
        long size = 500 + (r * 737) % 2500;
        for (long k = 0; k < size; k++) block[k] = (char)('a' + (r + k) % 26);
        fwrite(block, 1, size, f);
        fclose(f);
        if (r % 3 == 0) rename(name, other);
        if (r % 7 == 0) remove(other);
        printf("round %ld\n", r);
        fflush(stdout);
    }
    return 0;
}
