#include "video/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace {

constexpr char terminal_reset[] = "\33[0m\33[?25h";  // plain attributes, cursor shown

// Only async-signal-safe calls. The handler runs once (SA_RESETHAND) and,
// with the signal not blocked inside it (SA_NODEFER), the raise ends the
// process at once with the default action.
void restore_and_end(int signal) {
    if (write(STDOUT_FILENO, terminal_reset, sizeof terminal_reset - 1) < 0) {
        // Nothing left to tell: the process ends either way.
    }
    raise(signal);
}

}  // namespace

void restore_terminal_on_signals() {
    struct sigaction action {};
    action.sa_handler = restore_and_end;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}
