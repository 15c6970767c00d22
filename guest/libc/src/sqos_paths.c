/* Paths for programs that copy or move into a directory: plain C over
   sqos_stat, so that tests can build it on the host too. */
#include <sqos.h>
#include <stdlib.h>
#include <string.h>

int sqos_is_directory(const char *path) {
    struct sqos_stat st;
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '/') return 1;
    return sqos_stat(path, &st) == 0 && st.kind == SQOS_DIRECTORY;
}

char *sqos_path_inside(const char *directory, const char *path) {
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
