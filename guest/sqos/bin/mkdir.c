/* mkdir [-p] DIR...: makes directories; -p makes the missing parents too
   and says nothing of a directory that is already there. */
#include <errno.h>
#include <sqos.h>
#include <stdio.h>
#include <string.h>

/* Makes path; with parents, each missing directory along it. 0 or the
   negative error. */
static int make(char *path, int parents) {
    if (!parents) return sqos_mkdir(path);
    for (char *p = path + 1; *p; p++) {
        if (*p != '/' || p[-1] == '/') continue;
        *p = '\0';
        int r = sqos_mkdir(path);
        *p = '/';
        if (r < 0 && r != -EEXIST) return r;
    }
    int r = sqos_mkdir(path);
    struct sqos_stat st;
    if (r == -EEXIST && sqos_stat(path, &st) == 0 && st.kind == SQOS_DIRECTORY) return 0;
    return r;
}

int main(int argc, char **argv) {
    int parents = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        for (const char *o = argv[i] + 1; *o; o++) {
            if (*o == 'p') {
                parents = 1;
            } else {
                fprintf(stderr, "mkdir: invalid option -- '%c'\n", *o);
                i = argc;
                break;
            }
        }
    }
    if (i >= argc) {
        fputs("usage: mkdir [-p] DIR...\n", stderr);
        return 2;
    }
    int status = 0;
    for (; i < argc; i++) {
        int r = make(argv[i], parents);
        if (r < 0) {
            fprintf(stderr, "mkdir: %s: %s\n", argv[i], strerror(-r));
            status = 1;
        }
    }
    return status;
}
