/* kill [-SIGNAL] PID...: ends processes. The system has one way to end a
   process, so a signal (-9, -KILL, ...) is accepted and makes no
   difference. */
#include <sqos.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    int first = argc > 1 && argv[1][0] == '-' ? 2 : 1;
    if (first >= argc) {
        fputs("usage: kill [-SIGNAL] PID...\n", stderr);
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; i++) {
        const char *s = argv[i];
        long pid = 0;
        if (!*s) s = "?";
        for (; *s >= '0' && *s <= '9' && pid < 100000000; s++) pid = pid * 10 + (*s - '0');
        if (*s) {
            fprintf(stderr, "kill: %s: arguments must be process ids\n", argv[i]);
            status = 1;
            continue;
        }
        int r = sqos_kill(pid);
        if (r < 0) {
            fprintf(stderr, "kill: (%ld) - %s\n", pid, strerror(-r));
            status = 1;
        }
    }
    return status;
}
