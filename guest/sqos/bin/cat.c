/* cat [FILE...]: the files one after the other on standard output; no
   FILE or "-" reads standard input. */
#include <errno.h>
#include <sqos.h>
#include <stdio.h>
#include <string.h>

static char buffer[16384];

/* Copies stream to standard output: 0, or 1 after a read error. */
static int copy(FILE *stream, const char *name) {
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0) fwrite(buffer, 1, n, stdout);
    if (ferror(stream)) {
        fprintf(stderr, "cat: %s: %s\n", name, strerror(errno));
        return 1;
    }
    return 0;
}

/* Standard input as it comes (a typed line is shown at once), through the
   system's handle; stdio where there is no system. */
static int copy_input(void) {
    long n;
    while ((n = sqos_read(0, buffer, sizeof buffer)) > 0) {
        fwrite(buffer, 1, n, stdout);
        fflush(stdout);
    }
    if (n == -ENOSYS) return copy(stdin, "-");
    if (n < 0) {
        fprintf(stderr, "cat: -: %s\n", strerror(-n));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    int status = 0;
    if (argc < 2) return copy_input();
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-") == 0) {
            status |= copy_input();
            continue;
        }
        FILE *f = fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "cat: %s: %s\n", argv[i], strerror(errno));
            status = 1;
            continue;
        }
        status |= copy(f, argv[i]);
        fclose(f);
    }
    if (fflush(stdout) != 0) status = 1;
    return status;
}
