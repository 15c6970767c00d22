/*
 * Applies one decoded X event to the shared key and mouse state. begin_poll runs before a poll's
 * events and drops the wheel flags. Key presses and releases go to the key table and queue,
 * pointer motion and buttons to the mouse state; a close message only sets a flag for the input
 * thread to serve. A button press asks the poll to stop after it.
 */
#include "input/input_events.h"

#include "video/window_state.h"

void begin_poll(InputState& state) { clear_wheel_flags(state.mouse); }

int key_code_of(const InputState& state, const InputEvent& event) {
    const int code = key_table_code(event.keysym);
    // The key table's code wins; for keys it does not know (a negative code) the one-byte lookup
    // decides, with Shift read from the key state at that moment.
    if (code >= 0) return code;
    return looked_up_key_code(event.keysym, event.looked_up_count, event.looked_up_byte,
                              state.keyboard.key_state_table[key_shift] != 0);
}

bool handle_input_event(InputState& state, const InputEvent& event) {
    switch (event.type) {
        case KeyPress:
            press_key(state.keyboard, event.keycode, key_code_of(state, event));
            return false;
        case KeyRelease:
            release_key(state.keyboard, event.keycode);
            return false;
        case ButtonPress:
            press_mouse_button(state.mouse, event.button);
            return true;
        case ButtonRelease:
            release_mouse_button(state.mouse, event.button);
            return false;
        case MotionNotify:
            move_pointer(state.mouse, event.x, event.y, window_width, window_height);
            return false;
        case ClientMessage:
            close_request_flag = 1;
            return false;
        default:
            return false;
    }
}
