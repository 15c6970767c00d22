#ifndef _SIGNAL_H
#define _SIGNAL_H
/* Signals come only from raise (and abort): the numbers are the host's
   (Linux). A handler stays set after it runs. */
typedef int sig_atomic_t;
typedef void (*__sq_signal_handler)(int);
#define SIG_DFL ((__sq_signal_handler)0)
#define SIG_IGN ((__sq_signal_handler)1)
#define SIG_ERR ((__sq_signal_handler)-1)
#define SIGHUP 1
#define SIGINT 2
#define SIGQUIT 3
#define SIGILL 4
#define SIGTRAP 5
#define SIGABRT 6
#define SIGIOT SIGABRT
#define SIGBUS 7
#define SIGFPE 8
#define SIGKILL 9
#define SIGUSR1 10
#define SIGSEGV 11
#define SIGUSR2 12
#define SIGPIPE 13
#define SIGALRM 14
#define SIGTERM 15
#define SIGSTKFLT 16
#define SIGCHLD 17
#define SIGCONT 18
#define SIGSTOP 19
#define SIGTSTP 20
#define SIGTTIN 21
#define SIGTTOU 22
#define SIGURG 23
#define SIGXCPU 24
#define SIGXFSZ 25
#define SIGVTALRM 26
#define SIGPROF 27
#define SIGWINCH 28
#define SIGIO 29
#define SIGPOLL SIGIO
#define SIGPWR 30
#define SIGSYS 31
#define NSIG 65
/* The previous handler; SIG_ERR with errno EINVAL for a number out of 1
   to 64, or SIGKILL or SIGSTOP. */
__sq_signal_handler signal(int sig, __sq_signal_handler handler);
/* Runs the signal's handler. SIG_DFL: SIGCHLD, SIGCONT, SIGURG, SIGWINCH
   and the stop signals are ignored, the others end the run with status
   128 + sig (standard output flushed first, files left as they are).
   0, or -1 with errno EINVAL for a number out of range. */
int raise(int sig);
#endif
