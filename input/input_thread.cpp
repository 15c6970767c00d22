/*
 * Runs the input loop forever: every 8 ms it polls, gives the guest up to two 5 ms waits to take
 * the last mouse position, publishes position, buttons and wheel, checks the modifier latches and
 * serves a close request. After up to four more waits, one key code is delivered only if the
 * register is empty.
 */
#include "input/input_thread.h"

#include <unistd.h>

#include "input/poll_input.h"

namespace {

constexpr useconds_t loop_sleep_us = 8000;
constexpr useconds_t wait_sleep_us = 5000;
constexpr int position_wait_rounds = 2;
constexpr int key_register_wait_rounds = 4;

// Gives the guest a few moments to take what the host wrote last.
void wait_while(bool (*busy)(), int rounds) {
    // busy is asked each round; the sleep happens only while it reports true, so the wait is at
    // most rounds x 5 ms.
    for (int round = 0; round < rounds; ++round)
        if (busy()) usleep(wait_sleep_us);
}

}  // namespace

void* input_thread(void*) {
    for (;;) {
        usleep(loop_sleep_us);
        poll_input();
        wait_while(mouse_position_untaken, position_wait_rounds);
        publish_position(input_state.mouse);
        publish_buttons(input_state.mouse);
        apply_wheel_steps(input_state.mouse);
        check_modifier_release(input_state.keyboard);
        serve_close_request();
        wait_while(key_register_full, key_register_wait_rounds);
        if (!key_register_full()) deliver_key(input_state.keyboard);
    }
}
