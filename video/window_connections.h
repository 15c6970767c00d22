// The window's two X connections and the window itself: what the input
// device's X side reads events from.
#pragma once

#include <X11/Xlib.h>

// First connection: used only by the input thread.
extern Display* input_connection;
// Second connection: owns the window; after create_window only the video
// thread uses it. Without it the video thread draws on the terminal.
extern Display* window_connection;
extern Window display_window;  // 0 when there is none
extern Atom delete_window_atom;
