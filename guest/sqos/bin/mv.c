/* mv SRC DST: renames SRC to DST, or to DST/NAME (NAME the last part of
   SRC) when DST is a directory. */
#include <errno.h>
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Whether path names a directory (a trailing '/' says so too). */
static int is_directory(const char *path) {
    struct sqos_stat st;
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '/') return 1;
    return sqos_stat(path, &st) == 0 && st.kind == SQOS_DIRECTORY;
}

/* directory/NAME, NAME the last part of path (a new string). */
static char *inside(const char *directory, const char *path) {
    size_t end = strlen(path);
    while (end > 1 && path[end - 1] == '/') end--;
    size_t start = end;
    while (start > 0 && path[start - 1] != '/') start--;
    size_t n = strlen(directory);
    char *joined = malloc(n + 1 + (end - start) + 1);
    if (!joined) return NULL;
    memcpy(joined, directory, n);
    if (n == 0 || directory[n - 1] != '/') joined[n++] = '/';
    memcpy(joined + n, path + start, end - start);
    joined[n + (end - start)] = '\0';
    return joined;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fputs("usage: mv SRC DST\n", stderr);
        return 2;
    }
    const char *source = argv[1];
    char *target = argv[2];
    if (is_directory(target)) {
        target = inside(target, source);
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
