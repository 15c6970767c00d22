/* hexdump [-C] [FILE...]: the bytes of the files (no FILE or "-":
   standard input) as one stream, 16 to a line: the offset, the bytes in
   hexadecimal with a gap after the eighth, and the printable ones between
   bars; a line equal to the one before shows as a single "*" however often
   it repeats; the total length ends the dump. -C is accepted: this is the
   only format. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

static const char digits[] = "0123456789abcdef";
static unsigned char row[16], previous[16];
static int row_length, repeating;
static long offset; /* of row[0] */

/* Writes row as a line (or the "*" of a repeat). */
static void flush_row(void) {
    if (offset > 0 && row_length == 16 && memcmp(row, previous, 16) == 0) {
        if (!repeating) puts("*");
        repeating = 1;
        return;
    }
    repeating = 0;
    char out[80];
    int k = sprintf(out, "%08lx  ", offset);
    for (int i = 0; i < 16; i++) {
        if (i < row_length) {
            out[k++] = digits[row[i] >> 4];
            out[k++] = digits[row[i] & 15];
        } else {
            out[k++] = ' ';
            out[k++] = ' ';
        }
        out[k++] = ' ';
        if (i == 7) out[k++] = ' ';
    }
    out[k++] = ' ';
    out[k++] = '|';
    for (int i = 0; i < row_length; i++) out[k++] = row[i] >= 32 && row[i] < 127 ? (char)row[i] : '.';
    out[k++] = '|';
    out[k++] = '\n';
    fwrite(out, 1, k, stdout);
    memcpy(previous, row, 16);
}

/* Dumps stream's bytes; 0, or 1 after a read error. */
static int dump(FILE *stream, const char *name) {
    static unsigned char buffer[16384];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0) {
        for (size_t i = 0; i < got; i++) {
            row[row_length++] = buffer[i];
            if (row_length == 16) {
                flush_row();
                offset += 16;
                row_length = 0;
            }
        }
    }
    if (ferror(stream)) {
        fprintf(stderr, "hexdump: %s: %s\n", name, strerror(errno));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        for (const char *o = argv[i] + 1; *o; o++) {
            if (*o != 'C') {
                fprintf(stderr, "hexdump: invalid option -- '%c'\nusage: hexdump [-C] [FILE...]\n", *o);
                return 2;
            }
        }
    }
    int status = 0;
    if (i == argc) status |= dump(stdin, "-");
    for (; i < argc; i++) {
        int input = strcmp(argv[i], "-") == 0;
        FILE *f = input ? stdin : fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "hexdump: %s: %s\n", argv[i], strerror(errno));
            status = 1;
            continue;
        }
        status |= dump(f, argv[i]);
        if (!input) fclose(f);
    }
    if (row_length > 0) {
        flush_row();
        offset += row_length;
    }
    if (offset > 0) printf("%08lx\n", offset);
    if (fflush(stdout) != 0) status = 1;
    return status;
}
