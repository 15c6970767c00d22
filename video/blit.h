// The framebuffer blit: one packed frame into the display window, at the
// window's size, through an X image over a buffer kept between redraws.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The image buffer for cols × rows pixels (stride 4 × cols), remade only
// when the pixel count changes. Null when it cannot be had; the next call
// tries again.
std::uint8_t* image_buffer_for(int cols, int rows);

// Measures the window, records its size, converts the W × H packed frame to
// the window's size and puts it at (x, y). Draws nothing when the frame or
// the window has no size, or when the image cannot be made.
void blit_frame(int frame_width, int frame_height, const std::uint8_t* packed, Display* connection, Visual* visual,
                Window window, int x, int y);
