/* Paths: a program's path, absolute or relative to its directory, in the
   tidy absolute form the kernel keeps ("/", or "/a/b" without "." and ".."
   and without doubled or trailing slashes). */
#include <errno.h>
#include <string.h>

#include "kernel.h"

long path_resolve(const char *cwd, const char *path, char *out) {
    long n = 0;
    /* Starts from the directory for a relative path, then takes the
       path's parts one by one. */
    const char *parts[2];
    parts[0] = path[0] == '/' ? "" : cwd;
    parts[1] = path;
    out[0] = 0;
    for (long k = 0; k < 2; k++) {
        const char *s = parts[k];
        while (*s) {
            while (*s == '/') s++;
            const char *start = s;
            while (*s && *s != '/') s++;
            long length = s - start;
            if (length == 0 || (length == 1 && start[0] == '.')) continue;
            if (length == 2 && start[0] == '.' && start[1] == '.') {
                while (n > 0 && out[n - 1] != '/') n--;
                if (n > 0) n--;
                out[n] = 0;
                continue;
            }
            if (n + 1 + length >= SQOS_PATH_MAX) return -ENAMETOOLONG;
            out[n++] = '/';
            memcpy(out + n, start, length);
            n += length;
            out[n] = 0;
        }
    }
    if (n == 0) strcpy(out, "/");
    return 0;
}
