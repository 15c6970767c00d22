/* <signal.h>: handlers set, replaced and kept, raise running them with the
   signal's number, SIG_IGN, the numbers signal refuses, signals ignored by
   default, and at last a default action that ends the run with 128 plus
   the signal's number. */
#include <errno.h>
#include <signal.h>
#include <stdio.h>

static volatile sig_atomic_t caught;

static void count(int sig) { caught += sig; }

static void report(int sig) { printf("handler for %d\n", sig); }

int main(void) {
    printf("%d %d %d %d\n", SIGINT, SIGABRT, SIGTERM, SIGUSR1);
    printf("%d ", signal(SIGINT, count) == SIG_DFL);
    printf("%d ", raise(SIGINT));
    printf("%d ", raise(SIGINT));
    printf("%d ", signal(SIGINT, report) == count);
    raise(SIGINT);
    printf("%d ", signal(SIGUSR1, SIG_IGN) == SIG_DFL);
    printf("%d ", raise(SIGUSR1));
    printf("%d ", signal(SIGUSR1, SIG_DFL) == SIG_IGN);
    printf("%d\n", (int)caught);
    static const int refused[] = {SIGKILL, SIGSTOP, 0, -1, 65, 1000};
    for (int k = 0; k < 6; k++) {
        errno = 0;
        int failed = signal(refused[k], count) == SIG_ERR;
        printf("%d:%d%d ", refused[k], failed, errno == EINVAL);
    }
    errno = 0;
    int bad = raise(-1);
    printf("| %d %d %d\n", bad, errno == EINVAL, raise(0));
    signal(SIGTERM, count);
    raise(SIGTERM);
    printf("%d %d\n", raise(SIGCHLD), raise(SIGWINCH));
    printf("%d\n", (int)caught);
    signal(SIGTERM, SIG_DFL);
    fflush(stdout);
    raise(SIGTERM);
    printf("not reached\n");
    return 0;
}
