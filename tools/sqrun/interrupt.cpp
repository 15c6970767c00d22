/*
 * SIGINT only sets a flag, which interrupt_requested polls and clear_interrupt resets;
 * catch_interrupts must run first for the flag ever to be set.
 */
#include "tools/sqrun/interrupt.h"

#include <signal.h>

namespace {

volatile sig_atomic_t requested = 0;

void on_interrupt(int) { requested = 1; }

}  // namespace

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigaction(SIGINT, &action, nullptr);
}

bool interrupt_requested() { return requested != 0; }

void clear_interrupt() { requested = 0; }
