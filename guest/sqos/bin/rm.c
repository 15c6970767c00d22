/* rm [-r] [-f] PATH...: removes files; -r removes directories with all
   they hold; -f says nothing of paths that do not exist. */
#include <errno.h>
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int recursive, force;

/* The error is a positive errno; with -f a missing path adds 0 to the status and prints nothing. */
static int fail(const char *path, int error) {
    if (force && error == ENOENT) return 0;
    fprintf(stderr, "rm: %s: %s\n", path, strerror(error));
    return 1;
}

/* Removes everything in directory path, then the directory: 0 or 1. */
static int remove_tree(const char *path) {
    /* The names first: removing while reading would move the cursor. */
    char **names = NULL;
    long count = 0, room = 0, cursor = 0;
    struct sqos_dirent entry;
    int got;
    while ((got = sqos_readdir(path, &cursor, &entry)) > 0) {
        /* Skipping these two keeps the recursion from descending into the directory itself or its
           parent. */
        if (strcmp(entry.name, ".") == 0 || strcmp(entry.name, "..") == 0) continue;
        if (count == room) {
            room = room ? room * 2 : 16;
            char **grown = realloc(names, room * sizeof *names);
            /* On failure here the function returns 1 before removing anything. */
            if (!grown) return fail(path, ENOMEM);
            names = grown;
        }
        names[count] = strdup(entry.name);
        if (!names[count]) return fail(path, ENOMEM);
        count++;
    }
    if (got < 0) return fail(path, -got);
    int status = 0;
    size_t n = strlen(path);
    for (long i = 0; i < count; i++) {
        /* The 2 bytes make room for a joining '/' and the terminating NUL. */
        char *child = malloc(n + strlen(names[i]) + 2);
        if (!child) return fail(path, ENOMEM);
        strcpy(child, path);
        /* A path already ending in '/' gets no second slash: "a/" and "b" give "a/b". */
        if (n == 0 || path[n - 1] != '/') strcat(child, "/");
        strcat(child, names[i]);
        struct sqos_stat st;
        int r = sqos_stat(child, &st);
        if (r < 0) status |= fail(child, -r);
        else if (st.kind == SQOS_DIRECTORY) status |= remove_tree(child);
        else if (remove(child) != 0) status |= fail(child, errno);
        free(child);
        free(names[i]);
    }
    free(names);
    /* When any child could not be removed the directory is not empty, so no rmdir is tried and no
       second error is printed. */
    if (status) return 1;
    int r = sqos_rmdir(path);
    return r < 0 ? fail(path, -r) : 0;
}

int main(int argc, char **argv) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        for (const char *o = argv[i] + 1; *o; o++) {
            if (*o == 'r' || *o == 'R') recursive = 1;
            else if (*o == 'f') force = 1;
            else {
                fprintf(stderr, "rm: invalid option -- '%c'\n", *o);
                /* Setting i to argc forces the usage message, and clearing force keeps an earlier
                   -f, as in "-fx", from silencing it. */
                i = argc;
                force = 0;
                break;
            }
        }
    }
    if (i >= argc) {
        /* rm -f with no paths succeeds silently. */
        if (force) return 0;
        fputs("usage: rm [-r] [-f] PATH...\n", stderr);
        return 2;
    }
    int status = 0;
    for (; i < argc; i++) {
        struct sqos_stat st;
        int r = sqos_stat(argv[i], &st);
        if (r == 0 && st.kind == SQOS_DIRECTORY) {
            if (recursive) status |= remove_tree(argv[i]);
            else status |= fail(argv[i], EISDIR);
        } else if (r < 0 && r != -ENOSYS) {
            status |= fail(argv[i], -r);
        } else if (remove(argv[i]) != 0) {
            status |= fail(argv[i], errno);
        }
    }
    return status;
}
