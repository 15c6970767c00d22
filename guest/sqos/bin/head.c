/* head [-n N] [-N] [FILE...]: the first N lines (10 unless told) of each
   file; no FILE or "-" reads standard input. Several files each get a
   "==> NAME <==" header. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

static char buffer[16384];

static void usage(void) { fputs("usage: head [-n N] [FILE...]\n", stderr); }

/* Parses a line count: 1 when text is a number. */
static int parse_count(const char *text, long *n) {
    long value = 0;
    if (!*text) return 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return 0;
        value = value * 10 + (*text - '0');
    }
    *n = value;
    return 1;
}

/* Copies the first n lines of stream; 0, or 1 after a read error. */
static int head(FILE *stream, const char *name, long n) {
    size_t got = 0;
    while (n > 0 && (got = fread(buffer, 1, sizeof buffer, stream)) > 0) {
        size_t end = 0;
        while (end < got && n > 0)
            if (buffer[end++] == '\n') n--;
        fwrite(buffer, 1, end, stdout);
    }
    if (ferror(stream)) {
        fprintf(stderr, "head: %s: %s\n", name, strerror(errno));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    long lines = 10;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
        const char *count;
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        if (argv[i][1] == 'n') {
            count = argv[i][2] ? argv[i] + 2 : argv[++i];
            if (!count) {
                fputs("head: option requires an argument -- 'n'\n", stderr);
                usage();
                return 2;
            }
        } else {
            count = argv[i] + 1;
        }
        if (!parse_count(count, &lines)) {
            fprintf(stderr, "head: invalid number of lines: '%s'\n", count);
            usage();
            return 2;
        }
    }
    int status = 0;
    int files = argc - i;
    if (files == 0) return head(stdin, "standard input", lines);
    int headers = 0;
    for (; i < argc; i++) {
        int input = strcmp(argv[i], "-") == 0;
        FILE *f = input ? stdin : fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "head: %s: %s\n", argv[i], strerror(errno));
            status = 1;
            continue;
        }
        if (files > 1) printf("%s==> %s <==\n", headers++ ? "\n" : "", input ? "standard input" : argv[i]);
        status |= head(f, argv[i], lines);
        if (!input) fclose(f);
    }
    if (fflush(stdout) != 0) status = 1;
    return status;
}
