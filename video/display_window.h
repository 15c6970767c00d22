// The display window: creating it and measuring its size.
#pragma once

#include <cstdint>
#include <string>

#include "video/window_connections.h"
#include "video/window_state.h"

// Creates the centred window of the given size, or prints
// "X11 kapcsolathiba.\n" on standard error when there is no display. If only
// the window connection opens, it is closed again so that the terminal
// renderer takes over.
void create_window(std::int32_t width, std::int32_t height);

// The same without the message: returns whether the window was created.
bool open_window(std::int32_t width, std::int32_t height);

// Names the window (WM_NAME, and _NET_WM_NAME in UTF-8): for a front end
// whose window is not the deliverables', before the video thread starts.
void set_window_title(const std::string& title);

// The window's inside size, measured on a short-lived connection of its own;
// (0, 0) when it cannot be measured.
WindowSize query_window_size();

// Where a window of the given size goes on a screen of the given size.
struct WindowPosition {
    int x;
    int y;
};
WindowPosition centred_position(int screen_width, int screen_height, int width, int height);
