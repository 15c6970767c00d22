/* ls [-l] [-a] [PATH...]: the names in each directory (the current one
   without PATH), sorted, skipping those that begin with '.' unless -a; a
   file PATH shows itself. One name a line, or in columns when the output is an interactive
   console; -l adds the kind (d or -), the size and the time of the last
   change (UTC). */
#include <errno.h>
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The name is a heap copy owned by the entry; for paths given on the command line it is the path
   as typed, not a bare name, and kind is compared with SQOS_DIRECTORY. */
struct entry {
    long kind, size, mtime;
    char *name;
};

/* Set once by main: -l sets long_format and -a sets all; columns stays 0 unless standard output is
   an interactive console without -l, and 0 gives one name a line. */
static int long_format, all, columns;

static void no_memory(void) {
    fprintf(stderr, "ls: %s\n", strerror(ENOMEM));
    exit(1);
}

/* Sorts entries[0..n) by name, with scratch room for n / 2 + 1 pointers. */
static void sort_entries(struct entry **entries, struct entry **scratch, long n) {
    if (n < 2) return;
    long half = n / 2;
    sort_entries(entries, scratch, half);
    sort_entries(entries + half, scratch, n - half);
    /* When the left half's last name is not after the right half's first, the two sorted halves
       are already in order and the merge is skipped. */
    if (strcmp(entries[half - 1]->name, entries[half]->name) <= 0) return;
    /* Only the left half is copied out, so n / 2 pointers of scratch suffice; the merge fills
       entries from the front, and k never passes j, so no unread right-half entry is overwritten.
       Ties take the left entry first, which keeps the sort stable. */
    memcpy(scratch, entries, half * sizeof *entries);
    long i = 0, j = half, k = 0;
    while (i < half && j < n) {
        if (strcmp(entries[j]->name, scratch[i]->name) < 0) entries[k++] = entries[j++];
        else entries[k++] = scratch[i++];
    }
    while (i < half) entries[k++] = scratch[i++];
}

struct list {
    struct entry **items;
    long count, room;
};

static void add(struct list *list, long kind, long size, long mtime, const char *name) {
    if (list->count == list->room) {
        /* Room doubles from 64, so n adds cost about log2(n / 64) reallocations. */
        list->room = list->room ? list->room * 2 : 64;
        list->items = realloc(list->items, list->room * sizeof *list->items);
        if (!list->items) no_memory();
    }
    struct entry *e = malloc(sizeof *e);
    if (!e || !(e->name = strdup(name))) no_memory();
    e->kind = kind;
    e->size = size;
    e->mtime = mtime;
    list->items[list->count++] = e;
}

static void sort_list(struct list *list) {
    /* The + 1 keeps the request nonzero when the list is empty. */
    struct entry **scratch = malloc((list->count / 2 + 1) * sizeof *scratch);
    if (!scratch) no_memory();
    sort_entries(list->items, scratch, list->count);
    free(scratch);
}

static void print_list(const struct list *list) {
    long n = list->count;
    if (long_format) {
        long largest = 0;
        for (long i = 0; i < n; i++)
            if (list->items[i]->size > largest) largest = list->items[i]->size;
        int width = 1;
        /* The digits of the largest size right-align the sizes: a largest size of 12345 gives
           width 5. */
        for (; largest >= 10; largest /= 10) width++;
        for (long i = 0; i < n; i++) {
            const struct entry *e = list->items[i];
            struct tm tm;
            time_t t = e->mtime;
            gmtime_r(&t, &tm);
            printf("%c %*ld %04d-%02d-%02d %02d:%02d %s\n", e->kind == SQOS_DIRECTORY ? 'd' : '-', width, e->size,
                   tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, e->name);
        }
        return;
    }
    long widest = 0;
    for (long i = 0; i < n; i++) {
        long length = strlen(list->items[i]->name);
        if (length > widest) widest = length;
    }
    /* Each column is widest + 2 bytes: 80 columns and a widest name of 10 give 6 names a line. */
    long per_line = columns / (widest + 2);
    if (per_line <= 1 || n < 2) {
        for (long i = 0; i < n; i++) puts(list->items[i]->name);
        return;
    }
    /* Down the columns first, as few rows as the width allows. */
    long rows = (n + per_line - 1) / per_line;
    for (long r = 0; r < rows; r++) {
        for (long i = r; i < n; i += rows) {
            const char *name = list->items[i]->name;
            /* Item i sits in row i % rows; with 13 names and 6 a line, rows is 3. A row's last
               name is not padded, so lines end without trailing blanks. */
            if (i + rows < n) printf("%-*s", (int)(widest + 2), name);
            else fputs(name, stdout);
        }
        putchar('\n');
    }
}

/* Lists directory path: 0, or 1 when it cannot be read. */
static int list_directory(const char *path) {
    struct list list = {NULL, 0, 0};
    long cursor = 0;
    struct sqos_dirent entry;
    int got;
    /* sqos_readdir gives a positive count for each entry, 0 at the end and a negative error. */
    while ((got = sqos_readdir(path, &cursor, &entry)) > 0)
        if (all || entry.name[0] != '.') add(&list, entry.kind, entry.size, entry.mtime, entry.name);
    if (got < 0) {
        fprintf(stderr, "ls: %s: %s\n", path, strerror(-got));
        return 1;
    }
    sort_list(&list);
    print_list(&list);
    return 0;
}

int main(int argc, char **argv) {
    int i = 1;
    /* A lone "-" is taken as a path, and "--" ends the options. */
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        for (const char *o = argv[i] + 1; *o; o++) {
            if (*o == 'l') long_format = 1;
            else if (*o == 'a') all = 1;
            else {
                fprintf(stderr, "ls: invalid option -- '%c'\nusage: ls [-l] [-a] [PATH...]\n", *o);
                return 2;
            }
        }
    }
    struct sqos_console console;
    if (!long_format && sqos_console(-1, &console) == 0 && console.interactive && sqos_handle_is_console(1) == 1)
        columns = console.columns;

    /* Without PATH arguments the current directory is listed. */
    static char *here[] = {"."};
    char **paths = argv + i;
    long count = argc - i;
    if (count == 0) {
        paths = here;
        count = 1;
    }
    int status = 0;
    struct list files = {NULL, 0, 0}, directories = {NULL, 0, 0};
    for (long k = 0; k < count; k++) {
        struct sqos_stat st;
        int r = sqos_stat(paths[k], &st);
        if (r < 0) {
            fprintf(stderr, "ls: %s: %s\n", paths[k], strerror(-r));
            status = 1;
        } else {
            /* Files and directories go to separate lists, so all the file paths print together
               before any directory's contents. */
            add(st.kind == SQOS_DIRECTORY ? &directories : &files, st.kind, st.size, st.mtime, paths[k]);
        }
    }
    sort_list(&files);
    sort_list(&directories);
    print_list(&files);
    for (long k = 0; k < directories.count; k++) {
        const char *path = directories.items[k]->name;
        /* Headers appear only when more than one path was given, failed ones included; a blank
           line separates each block from the one before. */
        if (count > 1) printf("%s%s:\n", k > 0 || files.count > 0 ? "\n" : "", path);
        status |= list_directory(path);
    }
    /* A failed flush means some output was lost, so the status reports failure. */
    if (fflush(stdout) != 0) status = 1;
    return status;
}
