/* mv SRC DST: renames SRC to DST, or to DST/NAME (NAME the last part of
   SRC) when DST is a directory. */
#include <errno.h>
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fputs("usage: mv SRC DST\n", stderr);
        return 2;
    }
    const char *source = argv[1];
    char *target = argv[2];
    if (sqos_is_directory(target)) {
        target = sqos_path_inside(target, source);
        if (!target) {
            fprintf(stderr, "mv: %s\n", strerror(ENOMEM));
            return 1;
        }
    }
    if (strcmp(source, target) == 0) return 0;
    if (rename(source, target) != 0) {
        int error = errno;
        struct sqos_stat st;
        /* Name the target when the source is there: the fault is its. */
        const char *culprit = sqos_stat(source, &st) == 0 ? target : source;
        fprintf(stderr, "mv: %s: %s\n", culprit, strerror(error));
        return 1;
    }
    return 0;
}
