/* stopwatch FILE COMMAND [ARG...]: runs the command (a name from /bin or a
   path) with this program's input and output, waits for it, and appends
   the guest clock time it took to FILE as "COMMAND MICROSECONDS". */
#include <machine.h>
#include <sqos.h>
#include <stdio.h>

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: stopwatch FILE COMMAND [ARG...]\n");
        return 2;
    }
    unsigned long start = clock_now();
    long pid = sqos_spawn(argv[2], argv + 2, 0, 1, 0);
    if (pid < 0) {
        fprintf(stderr, "stopwatch: %s: cannot start (%ld)\n", argv[2], pid);
        return 1;
    }
    long status = 0;
    sqos_wait(pid, &status);
    unsigned long took = clock_now() - start;
    FILE *f = fopen(argv[1], "a");
    if (!f) return 1;
    fprintf(f, "%s %ld\n", argv[2], (long)(took / 4295));
    fclose(f);
    return (int)status;
}
