// What one X event of the input connection does to the host's key and mouse
// state. The poll turns each X event into an InputEvent (the only Xlib work),
// so the handling itself runs without an X server.
#pragma once

#include <X11/X.h>

#include <cstdint>

#include "input/key_delivery.h"
#include "input/mouse_state.h"

struct InputState {
    KeyboardState keyboard;
    MouseState mouse;
};

struct InputEvent {
    int type;                     // X event type: KeyPress, ButtonPress, ClientMessage, ...
    std::uint8_t keycode = 0;     // key events: the X key
    unsigned long keysym = 0;     // key presses: the key's keysym at index 0
    int looked_up_count = 0;      // key presses: bytes the 1-byte string lookup gave
    std::uint8_t looked_up_byte = 0;
    unsigned button = 0;          // button events
    int x = 0;                    // motion: pointer relative to the window
    int y = 0;
};

// The start of every poll, before any event: the wheel flags go.
void begin_poll(InputState& state);

// The key code of a key press, as it maps with the current key state.
int key_code_of(const InputState& state, const InputEvent& event);

// Applies one event. True when the poll must end after it (a button press).
bool handle_input_event(InputState& state, const InputEvent& event);
