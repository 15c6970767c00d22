// The input thread (slot 25): every 8 ms it polls the window's events,
// publishes the mouse words, turns a close request into key code 6 and hands
// the guest at most one key code through the key register.
#pragma once

[[noreturn]] void* input_thread(void*);
