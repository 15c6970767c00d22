/* Signal handlers, run by raise: nothing else on this machine sends a
   signal. */
#include <errno.h>
#include <signal.h>
#include <stdio.h>

void __sq_exit(long status);

static __sq_signal_handler handlers[NSIG];

__sq_signal_handler signal(int sig, __sq_signal_handler handler) {
    if (sig < 1 || sig >= NSIG || sig == SIGKILL || sig == SIGSTOP) {
        errno = EINVAL;
        return SIG_ERR;
    }
    __sq_signal_handler previous = handlers[sig];
    handlers[sig] = handler;
    return previous;
}

/* The signals whose default action is to do nothing (here, where nothing
   can be stopped and continued, the stop signals too). */
static int ignored_by_default(int sig) {
    return sig == SIGCHLD || sig == SIGCONT || sig == SIGURG || sig == SIGWINCH || sig == SIGSTOP ||
           sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

int raise(int sig) {
    if (sig == 0) return 0;  /* the null signal only asks whether one could be sent */
    if (sig < 0 || sig >= NSIG) {
        errno = EINVAL;
        return -1;
    }
    __sq_signal_handler handler = handlers[sig];
    if (handler == SIG_IGN) return 0;
    if (handler != SIG_DFL) {
        handler(sig);
        return 0;
    }
    if (ignored_by_default(sig)) return 0;
    fflush(stdout);
    __sq_exit(128 + sig);
    return 0;
}

/* abort's first step: the SIGABRT handler, where the program set one. */
void __sq_signal_handler_for_abort(void) {
    __sq_signal_handler handler = handlers[SIGABRT];
    if (handler != SIG_DFL && handler != SIG_IGN) handler(SIGABRT);
}
