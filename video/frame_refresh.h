// What the video thread decides on each tick, apart from X11 and sleeping:
// whether to redraw, and the packed frame (3 bytes per pixel: red, green,
// blue) copied out of the framebuffer for the renderers.
#pragma once

#include <cstdint>

struct RefreshState {
    std::int64_t tick_counter = 0;     // ticks since the last redraw
    std::int64_t last_frame_word = -1;  // all bits set: the first tick redraws
};

// Grows, never shrinks; the buffer holds 4 × w × h + 256 bytes, more than
// the 3 × w × h of the frame.
struct PackedFrame {
    std::uint8_t* bytes = nullptr;
    std::int32_t capacity = 0;
};

// Makes room for a w × h frame. False, with the old buffer kept, when the
// room cannot be had (allocation failed, or more than the capacity counts).
bool ensure_packed_frame(PackedFrame& packed, std::int64_t w, std::int64_t h);

// Copies the w × h framebuffer's red, green and blue bytes into packed,
// which must have room for w × h pixels as ensure_packed_frame makes it.
void copy_framebuffer(std::uint8_t* packed, std::int64_t w, std::int64_t h);

// One tick after the sleep: counts it, decides, makes room and copies. True
// when packed holds a new frame to show. A redraw asked for by a change of
// the frame word or by more than forced_redraw_ticks quiet ticks; when the
// packed frame cannot be grown nothing is remembered, so the next tick asks
// again.
bool refresh_packed_frame(RefreshState& state, PackedFrame& packed, std::int64_t w, std::int64_t h);
