// The display window: two X connections (input and window), the window
// itself, its last known size and the close request flag.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>

// First connection: used only by the input thread.
extern Display* input_connection;
// Second connection: owns the window; after create_window only the video
// thread uses it. Without it the video thread draws on the terminal.
extern Display* window_connection;
extern Window display_window;  // 0 when there is none
extern Atom delete_window_atom;

// Inside size of the window as last known; written by creation and every
// blit, read by the mouse code.
extern std::atomic<std::int32_t> window_width;
extern std::atomic<std::int32_t> window_height;

// Set when the window manager asks to close the window.
extern std::atomic<int> close_request_flag;

struct WindowSize {
    std::int32_t width;
    std::int32_t height;
};

// Creates the centred window of the given size, or prints
// "X11 kapcsolathiba.\n" on standard error when there is no display. If only
// the window connection opens, it is closed again so that the terminal
// renderer takes over.
void create_window(std::int32_t width, std::int32_t height);

// The window's inside size, measured on a short-lived connection of its own;
// (0, 0) when it cannot be measured.
WindowSize query_window_size();

// Where a window of the given size goes on a screen of the given size.
struct WindowPosition {
    int x;
    int y;
};
WindowPosition centred_position(int screen_width, int screen_height, int width, int height);
