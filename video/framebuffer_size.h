// The framebuffer size the host copies and shows, and the rule by which a
// measured window size becomes it.
#pragma once

#include <cstdint>

#include "video/display_window.h"

inline constexpr std::int64_t default_framebuffer_width = 1024;
inline constexpr std::int64_t default_framebuffer_height = 512;

// Written by the main thread before the video thread starts, afterwards only
// by the video thread.
extern std::int64_t framebuffer_width;
extern std::int64_t framebuffer_height;

// Takes a measurement only when both sides exceed 16 pixels: it becomes the
// framebuffer size and is published in the screen size words. Returns whether
// it was taken.
bool accept_window_size(WindowSize measured);
