// The framebuffer size the host copies and shows, and the rule by which a
// measured window size becomes it.
#pragma once

#include <cstdint>

#include "core/memory_map.h"
#include "video/window_state.h"

inline constexpr std::int64_t default_framebuffer_width = 1024;
inline constexpr std::int64_t default_framebuffer_height = 512;

// The most pixels that fit between the framebuffer's start and the end of
// guest memory (8192 × 8192); a larger window is not taken, so the copy of
// the framebuffer never reads outside guest memory.
inline constexpr std::int64_t max_framebuffer_pixels = (std::int64_t{guest_memory_size} - framebuffer_address) / 4;

// Written by the main thread before the video thread starts, afterwards only
// by the video thread.
extern std::int64_t framebuffer_width;
extern std::int64_t framebuffer_height;

// Takes a measurement only when both sides exceed 16 pixels and the pixels
// fit in guest memory: it becomes the framebuffer size and is published in
// the screen size words. Returns whether it was taken.
bool accept_window_size(WindowSize measured);
