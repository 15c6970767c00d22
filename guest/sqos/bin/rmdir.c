/* rmdir DIR...: removes empty directories. */
#include <sqos.h>
#include <stdio.h>
#include <string.h>

/* Each directory is tried in turn: a failure prints its error and sets status 1, but the remaining
   arguments are still processed. */
int main(int argc, char **argv) {
    if (argc < 2) {
        fputs("usage: rmdir DIR...\n", stderr);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; i++) {
        int r = sqos_rmdir(argv[i]);
        if (r < 0) {
            fprintf(stderr, "rmdir: %s: %s\n", argv[i], strerror(-r));
            status = 1;
        }
    }
    return status;
}
