// What the window shares with the input device and the blit, without Xlib:
// its inside size as last known and the close request flag.
#pragma once

#include <atomic>
#include <cstdint>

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
