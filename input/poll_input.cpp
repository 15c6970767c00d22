#include "input/poll_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "video/window_connections.h"

InputState input_state;

namespace {

// KeyPress, KeyRelease, ButtonPress, ButtonRelease, PointerMotion and
// ButtonMotion.
constexpr long input_event_mask = 0x204F;
constexpr int max_events_per_poll = 128;

InputEvent to_input_event(XEvent& event) {
    InputEvent input{event.type};
    switch (event.type) {
        case KeyPress:
            input.keycode = static_cast<std::uint8_t>(event.xkey.keycode);
            input.keysym = XLookupKeysym(&event.xkey, 0);
            // The string lookup is asked only for keys the key table lacks.
            if (key_table_code(input.keysym) < 0) {
                char byte = 0;
                KeySym keysym;
                input.looked_up_count = XLookupString(&event.xkey, &byte, 1, &keysym, nullptr);
                input.looked_up_byte = static_cast<std::uint8_t>(byte);
            }
            break;
        case KeyRelease:
            // A release clears what its key's press set: no mapping.
            input.keycode = static_cast<std::uint8_t>(event.xkey.keycode);
            break;
        case ButtonPress:
        case ButtonRelease:
            input.button = event.xbutton.button;
            break;
        case MotionNotify:
            input.x = event.xmotion.x;
            input.y = event.xmotion.y;
            break;
        default:
            break;
    }
    return input;
}

}  // namespace

void poll_input() {
    begin_poll(input_state);
    if (!input_connection) return;
    if (!window_connection) return;
    // Selected again on every poll; the next XPending sends the request.
    XSelectInput(input_connection, display_window, input_event_mask);
    for (int count = 0; count < max_events_per_poll && XPending(input_connection);) {
        XEvent event;
        XNextEvent(input_connection, &event);
        ++count;
        if (handle_input_event(input_state, to_input_event(event))) return;
    }
}
