// Ctrl-C (SIGINT) in sqrun: caught from the start of the program and kept
// as a request that the running machine looks at between bursts.
#pragma once

void catch_interrupts();
bool interrupt_requested();
// Forgets a request (the debugger's prompt takes Ctrl-C as its own).
void clear_interrupt();
