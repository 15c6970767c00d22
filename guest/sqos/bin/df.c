/* df: the file system's size, the space used and the space available in
   KiB, and the share used. */
#include <sqos.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    (void)argv;
    if (argc > 1) {
        fputs("usage: df\n", stderr);
        return 2;
    }
    struct sqos_statfs st;
    int r = sqos_statfs(&st);
    if (r < 0) {
        fprintf(stderr, "df: /: %s\n", strerror(-r));
        return 1;
    }
    long total = st.total_blocks * st.block_size / 1024;
    long available = st.free_blocks * st.block_size / 1024;
    long used = total - available;
    /* Rounded up, so that a nearly full disk does not show 99%. */
    long percent = total > 0 ? (used * 100 + total - 1) / total : 0;
    puts("Filesystem 1K-blocks     Used Available Use% Mounted on");
    printf("disk1      %9ld %8ld %9ld %3ld%% /\n", total, used, available, percent);
    return fflush(stdout) == 0 ? 0 : 1;
}
