/* fsbench KIB: writes a file of KIB KiB in 16 KiB pieces, reads it back,
   and prints both rates in KiB per second (guest clock). */
#include <machine.h>
#include <stdio.h>
#include <stdlib.h>

static long rate(long kib, unsigned long took) { return took ? (long)(kib * CLOCK_SECOND / took) : 0; }

int main(int argc, char **argv) {
    long kib = argc > 1 ? atol(argv[1]) : 1024;
    static char block[16384];
    for (long k = 0; k < (long)sizeof block; k++) block[k] = (char)k;
    unsigned long start = clock_now();
    FILE *f = fopen("fsbench.data", "w");
    if (!f) return 1;
    for (long done = 0; done < kib; done += 16) fwrite(block, 1, sizeof block, f);
    if (fclose(f) != 0) return 1;
    unsigned long wrote = clock_now() - start;
    start = clock_now();
    f = fopen("fsbench.data", "r");
    if (!f) return 1;
    long total = 0, n;
    while ((n = (long)fread(block, 1, sizeof block, f)) > 0) total += n;
    fclose(f);
    unsigned long read = clock_now() - start;
    remove("fsbench.data");
    printf("write %ld KiB/s, read %ld KiB/s (%ld bytes)\n", rate(kib, wrote), rate(kib, read), total);
    return 0;
}
