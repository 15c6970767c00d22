/* sort [-r] [-n] [-u] [FILE...]: the lines of all the files (no FILE or
   "-": standard input) in byte order, or by their leading numbers with -n
   (equal numbers then in byte order), reversed with -r; -u keeps the first
   of each run of equal lines (equal numbers with -n). A stable merge sort. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int reverse, numeric, unique;
static char *text;
static size_t text_length, text_size;

static void no_memory(void) {
    fprintf(stderr, "sort: %s\n", strerror(ENOMEM));
    exit(2);
}

/* Appends the whole of stream to text; 0, or 1 after a read error. */
static int slurp(FILE *stream, const char *name) {
    for (;;) {
        if (text_size - text_length < 16384) {
            size_t size = text_size ? text_size * 2 : 65536;
            char *grown = realloc(text, size);
            if (!grown) no_memory();
            text = grown;
            text_size = size;
        }
        size_t got = fread(text + text_length, 1, text_size - text_length - 1, stream);
        if (got == 0) break;
        text_length += got;
    }
    if (ferror(stream)) {
        fprintf(stderr, "sort: %s: %s\n", name, strerror(errno));
        return 1;
    }
    /* Each file's last line ends here even without a newline. */
    if (text_length > 0 && text[text_length - 1] != '\n') text[text_length++] = '\n';
    return 0;
}

static int is_digit(int c) { return c >= '0' && c <= '9'; }

/* Compares the numbers that begin a and b: blanks, an optional '-',
   digits, and an optional '.' with more digits; no number counts as 0. */
static int compare_numbers(const char *a, const char *b) {
    while (*a == ' ' || *a == '\t') a++;
    while (*b == ' ' || *b == '\t') b++;
    int negative_a = *a == '-', negative_b = *b == '-';
    a += negative_a;
    b += negative_b;
    while (*a == '0') a++;
    while (*b == '0') b++;
    const char *ia = a, *ib = b;
    while (is_digit(*a)) a++;
    while (is_digit(*b)) b++;
    long length_a = a - ia, length_b = b - ib;
    /* The fractions, without their trailing zeros. */
    const char *fa = *a == '.' ? a + 1 : a, *fb = *b == '.' ? b + 1 : b;
    const char *ea = fa, *eb = fb;
    while (is_digit(*ea)) ea++;
    while (is_digit(*eb)) eb++;
    while (ea > fa && ea[-1] == '0') ea--;
    while (eb > fb && eb[-1] == '0') eb--;
    int zero_a = length_a == 0 && ea == fa, zero_b = length_b == 0 && eb == fb;
    if (zero_a) negative_a = 0;
    if (zero_b) negative_b = 0;
    if (negative_a != negative_b) return negative_a ? -1 : 1;
    int order = 0;
    if (length_a != length_b) {
        order = length_a < length_b ? -1 : 1;
    } else {
        for (long i = 0; i < length_a && !order; i++)
            if (ia[i] != ib[i]) order = ia[i] < ib[i] ? -1 : 1;
        for (; !order && (fa < ea || fb < eb); fa++, fb++) {
            int da = fa < ea ? *fa : '0', db = fb < eb ? *fb : '0';
            if (da != db) order = da < db ? -1 : 1;
        }
    }
    return negative_a ? -order : order;
}

static int compare_bytes(const char *a, const char *b) {
    while (*a && *a == *b) a++, b++;
    return (unsigned char)*a - (unsigned char)*b;
}

/* The order of lines a and b as the options ask; with full, equal keys
   are then told apart by the whole line. */
static int compare(const char *a, const char *b, int full) {
    int order = 0;
    if (numeric) order = compare_numbers(a, b);
    if (!order && (!numeric || full)) order = compare_bytes(a, b);
    return reverse ? -order : order;
}

/* Sorts lines[0..n) stably, with scratch room for n pointers. */
static void merge_sort(char **lines, char **scratch, long n) {
    if (n < 2) return;
    long half = n / 2;
    merge_sort(lines, scratch, half);
    merge_sort(lines + half, scratch, n - half);
    if (compare(lines[half - 1], lines[half], !unique) <= 0) return;
    memcpy(scratch, lines, half * sizeof *lines);
    long i = 0, j = half, k = 0;
    while (i < half && j < n) {
        if (compare(lines[j], scratch[i], !unique) < 0) lines[k++] = lines[j++];
        else lines[k++] = scratch[i++];
    }
    while (i < half) lines[k++] = scratch[i++];
}

int main(int argc, char **argv) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        for (const char *o = argv[i] + 1; *o; o++) {
            if (*o == 'r') reverse = 1;
            else if (*o == 'n') numeric = 1;
            else if (*o == 'u') unique = 1;
            else {
                fprintf(stderr, "sort: invalid option -- '%c'\nusage: sort [-r] [-n] [-u] [FILE...]\n", *o);
                return 2;
            }
        }
    }
    int status = 0;
    if (i == argc) status |= slurp(stdin, "-");
    for (; i < argc; i++) {
        if (strcmp(argv[i], "-") == 0) {
            status |= slurp(stdin, "-");
            continue;
        }
        FILE *f = fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "sort: %s: %s\n", argv[i], strerror(errno));
            status = 2;
            continue;
        }
        status |= slurp(f, argv[i]);
        fclose(f);
    }

    long n = 0;
    for (size_t p = 0; p < text_length; p++)
        if (text[p] == '\n') n++;
    char **lines = malloc((n + 1) * sizeof *lines);
    char **scratch = malloc((n / 2 + 1) * sizeof *lines);
    if (!lines || !scratch) no_memory();
    long k = 0;
    for (size_t p = 0, start = 0; p < text_length; p++) {
        if (text[p] != '\n') continue;
        text[p] = '\0';
        lines[k++] = text + start;
        start = p + 1;
    }
    merge_sort(lines, scratch, n);
    for (long j = 0; j < n; j++) {
        if (unique && j > 0 && compare(lines[j - 1], lines[j], 0) == 0) continue;
        fputs(lines[j], stdout);
        putchar('\n');
    }
    if (fflush(stdout) != 0) status = 2;
    return status ? 2 : 0;
}
