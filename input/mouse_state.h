// The host side of the mouse words: the pointer as fractions of the window
// size, the position last published to the guest, the buttons and the wheel.
#pragma once

#include <cstdint>

struct MouseState {
    float pointer_x = -1.0f;  // -1 until the first motion
    float pointer_y = -1.0f;
    float published_x = 0.5f;  // differs from the pointer, so the first iteration writes
    float published_y = 0.5f;
    bool left_button = false;
    bool right_button = false;
    bool wheel_up = false;
    bool wheel_down = false;
};

// v × 2^32 as a signed 64-bit integer, truncated toward zero.
std::int64_t to_fixed_32_32(float v);

// Pointer at window pixel (x, y) of a window of the given size. Coordinates
// may lie outside the window while a button is down.
void move_pointer(MouseState& mouse, int x, int y, std::int32_t width, std::int32_t height);

// X button numbers: 1 left, 3 right, 4 wheel up, 5 wheel down; the others
// change nothing.
void press_mouse_button(MouseState& mouse, unsigned button);
void release_mouse_button(MouseState& mouse, unsigned button);

void clear_wheel_flags(MouseState& mouse);

// True while the guest has left a position word (or the word after them)
// nonzero.
bool mouse_position_untaken();

// Writes both position words when the pointer moved since the last write.
void publish_position(MouseState& mouse);
// Writes both button words.
void publish_buttons(const MouseState& mouse);
// One step of the wheel word per set flag (up: minus 1, down: plus 1).
void apply_wheel_steps(MouseState& mouse);
