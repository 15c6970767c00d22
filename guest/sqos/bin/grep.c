/* grep [-i] [-v] [-n] [-c] STRING [FILE...]: the lines holding STRING (a
   fixed string); no FILE or "-" reads standard input. Status 0 when a line
   was selected, 1 when none was, 2 after an error. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int ignore_case, invert, numbers, count_only, prefix;
static char *pattern;
static size_t pattern_length;
static char buffer[16384];
static char *line;
static size_t line_size;

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

/* Whether the n bytes at text hold the pattern. */
static int holds(const char *text, size_t n) {
    /* The pattern must fit in the n bytes; this also keeps the subtraction on the next line from
       wrapping. */
    if (pattern_length > n) return 0;
    /* The last start where the whole pattern still fits: for n = 5 and a two-byte pattern, the
       starts are the bytes at 0 through 3. */
    const char *last = text + (n - pattern_length);
    int first = (unsigned char)pattern[0];
    if (!ignore_case) {
        for (const char *p = text; p <= last; p++)
            if (*p == first && memcmp(p, pattern, pattern_length) == 0) return 1;
        return 0;
    }
    /* Case is ignored only on the text side, because main has already lowered the pattern in
       place. The first byte is checked here, so the inner loop starts at k = 1. */
    for (const char *p = text; p <= last; p++) {
        if (lower((unsigned char)*p) != first) continue;
        size_t k = 1;
        while (k < pattern_length && lower((unsigned char)p[k]) == (unsigned char)pattern[k]) k++;
        if (k == pattern_length) return 1;
    }
    return 0;
}

/* Room for n bytes in line; 0 when memory runs out. */
static int reserve(size_t n) {
    if (n <= line_size) return 1;
    /* Sizes double from 256 until n fits, so n = 600 gives 1024. The old buffer stays in line when
       realloc fails. */
    size_t size = line_size ? line_size : 256;
    while (size < n) size *= 2;
    char *grown = realloc(line, size);
    if (!grown) return 0;
    line = grown;
    line_size = size;
    return 1;
}

/* Handles one line (without its newline): 1 when it is selected. */
static int take(const char *text, size_t n, const char *name, long number) {
    /* A line is selected when its match differs from invert. An empty pattern matches every line,
       so -v with it selects none. */
    if ((pattern_length == 0 || holds(text, n)) == invert) return 0;
    if (count_only) return 1;
    if (prefix) printf("%s:", name);
    if (numbers) printf("%ld:", number);
    fwrite(text, 1, n, stdout);
    putchar('\n');
    return 1;
}

/* Searches stream: the number of lines selected, or -1 after an error. */
static long search(FILE *stream, const char *name) {
    long selected = 0, number = 0;
    size_t held = 0; /* bytes of a line begun in an earlier chunk */
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0) {
        size_t start = 0;
        for (size_t i = 0; i < got; i++) {
            if (buffer[i] != '\n') continue;
            number++;
            /* A line that began in an earlier chunk is finished in line, from the held bytes plus
               this chunk's part. A line wholly inside the chunk goes to take straight from buffer. */
            if (held) {
                if (!reserve(held + (i - start))) goto no_memory;
                memcpy(line + held, buffer + start, i - start);
                selected += take(line, held + (i - start), name, number);
                held = 0;
            } else {
                selected += take(buffer + start, i - start, name, number);
            }
            start = i + 1;
        }
        /* The chunk's unfinished tail is appended to line to wait for its newline. */
        if (start < got) {
            if (!reserve(held + (got - start))) goto no_memory;
            memcpy(line + held, buffer + start, got - start);
            held += got - start;
        }
    }
    /* A last line without a newline is still taken and numbered. An empty stream has no lines. */
    if (held) selected += take(line, held, name, ++number);
    if (ferror(stream)) {
        fprintf(stderr, "grep: %s: %s\n", name, strerror(errno));
        return -1;
    }
    /* With -c, each stream read without error prints its count, even zero. */
    if (count_only) {
        if (prefix) printf("%s:", name);
        printf("%ld\n", selected);
    }
    return selected;
no_memory:
    fprintf(stderr, "grep: %s: %s\n", name, strerror(ENOMEM));
    return -1;
}

int main(int argc, char **argv) {
    int i = 1;
    /* Options end at the first argument that is not a dash followed by something, so a lone "-" is
       a FILE. "--" also ends them. */
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        for (const char *o = argv[i] + 1; *o; o++) {
            if (*o == 'i') ignore_case = 1;
            else if (*o == 'v') invert = 1;
            else if (*o == 'n') numbers = 1;
            else if (*o == 'c') count_only = 1;
            else {
                fprintf(stderr, "grep: invalid option -- '%c'\n", *o);
                /* Setting i to argc sends control to the usage message and status 2. */
                i = argc;
                break;
            }
        }
    }
    if (i >= argc) {
        fputs("usage: grep [-i] [-v] [-n] [-c] STRING [FILE...]\n", stderr);
        return 2;
    }
    pattern = argv[i++];
    pattern_length = strlen(pattern);
    if (ignore_case)
        for (char *p = pattern; *p; p++) *p = (char)lower((unsigned char)*p);

    int error = 0;
    long selected = 0;
    if (i == argc) {
        long n = search(stdin, "(standard input)");
        if (n < 0) error = 1;
        else selected += n;
    }
    /* Names prefix lines only when two or more FILEs are given. Standard input read for want of a
       FILE gets no prefix. */
    prefix = argc - i > 1;
    for (; i < argc; i++) {
        int input = strcmp(argv[i], "-") == 0;
        FILE *f = input ? stdin : fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "grep: %s: %s\n", argv[i], strerror(errno));
            error = 1;
            continue;
        }
        long n = search(f, input ? "(standard input)" : argv[i]);
        if (n < 0) error = 1;
        else selected += n;
        if (!input) fclose(f);
    }
    /* A failed write to standard output also ends in status 2. */
    if (fflush(stdout) != 0) error = 1;
    if (error) return 2;
    return selected > 0 ? 0 : 1;
}
