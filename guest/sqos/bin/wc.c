/* wc [-l] [-w] [-c] [FILE...]: lines, words and bytes of each file (no
   FILE or "-": standard input), and a total line for several files. The
   counts are right-aligned to a common width: that of the files' total
   size, at least 7 when standard input is among them, and 1 when a single
   count of a single input is shown. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Shared read buffer, reused for each stream in turn. */
static char buffer[16384];
static int show_lines, show_words, show_bytes;

/* One result per input; failed inputs are neither printed nor counted toward the column width, and
   from_input marks standard input. */
struct counts {
    long lines, words, bytes;
    int failed;
    int from_input;
};

/* Counts stream into *c; 0, or 1 after a read error. */
static int count(FILE *stream, const char *name, struct counts *c) {
    long lines = 0, words = 0, bytes = 0;
    int in_word = 0;
    size_t n;
    /* Bytes come from fread's return, so the byte count is exact even for binary data. */
    while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0) {
        bytes += n;
        for (size_t i = 0; i < n; i++) {
            int ch = (unsigned char)buffer[i];
            if (ch == '\n') {
                lines++;
                in_word = 0;
            } else if (ch == ' ' || (ch >= '\t' && ch <= '\r')) {
                in_word = 0;
            } else if (!in_word) {
                in_word = 1;
                words++;
            }
        }
    }
    /* The counts are stored even after a read error, so partial counts still reach the totals. */
    c->lines = lines;
    c->words = words;
    c->bytes = bytes;
    if (ferror(stream)) {
        fprintf(stderr, "wc: %s: %s\n", name, strerror(errno));
        return 1;
    }
    return 0;
}

/* Fields always appear in the order lines, words, bytes, separated by single spaces; a null name
   prints none. */
static void print(const struct counts *c, int width, const char *name) {
    const char *separator = "";
    if (show_lines) {
        printf("%*ld", width, c->lines);
        separator = " ";
    }
    if (show_words) {
        printf("%s%*ld", separator, width, c->words);
        separator = " ";
    }
    if (show_bytes) printf("%s%*ld", separator, width, c->bytes);
    if (name) printf(" %s", name);
    putchar('\n');
}

int main(int argc, char **argv) {
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1]; first++) {
        for (const char *o = argv[first] + 1; *o; o++) {
            if (*o == 'l') show_lines = 1;
            else if (*o == 'w') show_words = 1;
            else if (*o == 'c') show_bytes = 1;
            else {
                fprintf(stderr, "wc: invalid option -- '%c'\nusage: wc [-l] [-w] [-c] [FILE...]\n", *o);
                return 2;
            }
        }
    }
    /* With no option given, all three counts are shown. */
    if (!show_lines && !show_words && !show_bytes) show_lines = show_words = show_bytes = 1;

    static char *standard_input[] = {"-"};
    char **names = argv + first;
    long files = argc - first;
    /* Without file arguments, standard input is read and its line carries no name. */
    int named = files > 0;
    if (!named) {
        names = standard_input;
        files = 1;
    }
    /* Zeroed memory means a file that fails to open adds nothing to the totals. */
    struct counts *all = calloc(files, sizeof *all);
    if (!all) {
        fprintf(stderr, "wc: %s\n", strerror(ENOMEM));
        return 1;
    }
    struct counts total = {0, 0, 0, 0, 0};
    int status = 0;
    for (long i = 0; i < files; i++) {
        struct counts *c = &all[i];
        if (strcmp(names[i], "-") == 0) {
            c->from_input = 1;
            c->failed = count(stdin, "-", c);
        } else {
            FILE *f = fopen(names[i], "rb");
            if (!f) {
                fprintf(stderr, "wc: %s: %s\n", names[i], strerror(errno));
                c->failed = 1;
            } else {
                c->failed = count(f, names[i], c);
                fclose(f);
            }
        }
        status |= c->failed;
        total.lines += c->lines;
        total.words += c->words;
        total.bytes += c->bytes;
    }

    int width = 1;
    /* A single count of a single input keeps width 1; otherwise the width is the digit count of
       the summed sizes, e.g. files of 120 and 3 bytes give 123, so width 3. */
    if (files > 1 || show_lines + show_words + show_bytes > 1) {
        long size = 0;
        int minimum = 1;
        for (long i = 0; i < files; i++) {
            if (all[i].failed) continue;
            /* Readable standard input forces at least 7 columns, since its size is not known in
               advance. */
            if (all[i].from_input) minimum = 7;
            else size += all[i].bytes;
        }
        for (; size >= 10; size /= 10) width++;
        if (width < minimum) width = minimum;
    }
    for (long i = 0; i < files; i++)
        if (!all[i].failed) print(&all[i], width, named ? names[i] : NULL);
    /* The total line appears only when more than one input was named. */
    if (files > 1) print(&total, width, "total");
    /* A failed write to standard output also makes the exit status 1. */
    if (fflush(stdout) != 0) status = 1;
    return status;
}
