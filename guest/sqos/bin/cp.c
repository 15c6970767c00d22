/* cp SRC DST: copies file SRC to DST, or to DST/NAME (NAME the last part
   of SRC) when DST is a directory. */
#include <errno.h>
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Copies one regular file byte for byte through a 16 KiB buffer, after rejecting a directory
   source and turning a directory target into a path inside it. Each failure prints the path and
   the error and returns 1; wrong usage returns 2. */
static char buffer[16384];

int main(int argc, char **argv) {
    if (argc != 3) {
        fputs("usage: cp SRC DST\n", stderr);
        return 2;
    }
    const char *source = argv[1];
    char *target = argv[2];
    struct sqos_stat st;
    /* A source that cannot be examined falls through to fopen, which reports the error. */
    if (sqos_stat(source, &st) == 0 && st.kind == SQOS_DIRECTORY) {
        fprintf(stderr, "cp: %s: %s\n", source, strerror(EISDIR));
        return 1;
    }
    if (sqos_is_directory(target)) {
        target = sqos_path_inside(target, source);
        if (!target) {
            fprintf(stderr, "cp: %s\n", strerror(ENOMEM));
            return 1;
        }
    }
    /* The paths are compared as text, so "a" and "./a" are not treated as the same file here. */
    if (strcmp(source, target) == 0) {
        fprintf(stderr, "cp: %s: source and destination are the same file\n", source);
        return 1;
    }
    FILE *in = fopen(source, "rb");
    if (!in) {
        fprintf(stderr, "cp: %s: %s\n", source, strerror(errno));
        return 1;
    }
    /* This check must come before opening with "wb", which truncates the target and would empty a
       source given as its own destination. */
    FILE *out = fopen(target, "wb");
    if (!out) {
        fprintf(stderr, "cp: %s: %s\n", target, strerror(errno));
        return 1;
    }
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (fwrite(buffer, 1, got, out) != got) {
            fprintf(stderr, "cp: %s: %s\n", target, strerror(errno));
            return 1;
        }
    }
    if (ferror(in)) {
        fprintf(stderr, "cp: %s: %s\n", source, strerror(errno));
        return 1;
    }
    /* Buffered writes may fail only when flushed, so the result of closing the target is checked. */
    if (fclose(out) != 0) {
        fprintf(stderr, "cp: %s: %s\n", target, strerror(errno));
        return 1;
    }
    fclose(in);
    return 0;
}
