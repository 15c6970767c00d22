/* pingpong N: a byte sent N times to a child through one pipe and back
   through another; on one core every trip is two switches between the
   programs. Prints the time of a round trip. */
#include <machine.h>
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    char byte = 'x';
    if (argc > 1 && !strcmp(argv[1], "child")) {
        while (sqos_read(0, &byte, 1) == 1) sqos_write(1, &byte, 1);
        return 0;
    }
    long n = argc > 1 ? atol(argv[1]) : 100;
    long there[2], back[2];
    if (sqos_pipe(there) < 0 || sqos_pipe(back) < 0) return 1;
    char *child_argv[] = {"pingpong", "child", NULL};
    long child = sqos_spawn(argv[0], child_argv, there[0], back[1], 0);
    if (child < 0) return 1;
    sqos_close(there[0]);
    sqos_close(back[1]);
    unsigned long start = clock_now();
    for (long k = 0; k < n; k++) {
        sqos_write(there[1], &byte, 1);
        if (sqos_read(back[0], &byte, 1) != 1) return 1;
    }
    unsigned long took = clock_now() - start;
    sqos_close(there[1]);
    sqos_wait(child, NULL);
    printf("round trip %ld us\n", (long)(took / n / 4295));
    return 0;
}
