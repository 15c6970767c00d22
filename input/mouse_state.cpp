/*
 * Mirrors the pointer, buttons and wheel on the host and publishes them to shared guest words.
 * move_pointer and the press and release calls change only MouseState. publish_position writes the
 * position words only when the pointer has moved since the last write. publish_buttons writes both
 * button words every time. apply_wheel_steps turns each set wheel flag into one step of the wheel
 * word and then clears that flag.
 */
#include "input/mouse_state.h"

#include "core/guest_memory.h"
#include "core/memory_map.h"

namespace {

constexpr unsigned left_mouse_button = 1;
constexpr unsigned right_mouse_button = 3;
constexpr unsigned wheel_up_button = 4;
constexpr unsigned wheel_down_button = 5;

// Reads, steps and writes back the wheel word, wrapping like the guest's
// arithmetic.
void step_wheel(std::int64_t step) {
    // The word is stepped as unsigned, so it wraps modulo 2^64 instead of overflowing signed:
    // adding the unsigned form of -1 (2^64 - 1) subtracts one.
    const auto wheel = static_cast<std::uint64_t>(load_shared_word(wheel_word));
    store_shared_word(wheel_word, static_cast<std::int64_t>(wheel + static_cast<std::uint64_t>(step)));
}

}  // namespace

// A float has a 24-bit mantissa, so the product fits a double exactly. For example, 0.5 gives
// 2147483648, 1.0 gives 4294967296 and -1.0 gives -4294967296.
std::int64_t to_fixed_32_32(float v) {
    // Exact in double: a float times a power of two.
    return static_cast<std::int64_t>(static_cast<double>(v) * 4294967296.0);
}

void move_pointer(MouseState& mouse, int x, int y, std::int32_t width, std::int32_t height) {
    // Pixel 320 of a 640-wide window gives 0.5. A pixel left of the window gives a negative
    // fraction.
    mouse.pointer_x = static_cast<float>(x) / static_cast<float>(width);
    mouse.pointer_y = static_cast<float>(y) / static_cast<float>(height);
}

void press_mouse_button(MouseState& mouse, unsigned button) {
    if (button == left_mouse_button) mouse.left_button = true;
    if (button == right_mouse_button) mouse.right_button = true;
    // A wheel flag stays set after the button's release, because release_mouse_button touches only
    // left and right. It is cleared only by apply_wheel_steps or clear_wheel_flags.
    if (button == wheel_up_button) mouse.wheel_up = true;
    if (button == wheel_down_button) mouse.wheel_down = true;
}

void release_mouse_button(MouseState& mouse, unsigned button) {
    if (button == left_mouse_button) mouse.left_button = false;
    if (button == right_mouse_button) mouse.right_button = false;
}

void clear_wheel_flags(MouseState& mouse) {
    mouse.wheel_up = false;
    mouse.wheel_down = false;
}

bool mouse_position_untaken() {
    return load_shared_word(mouse_x_word) != 0 || load_shared_word(mouse_y_word) != 0 ||
           load_shared_word(mouse_wait_word) != 0;
}

void publish_position(MouseState& mouse) {
    // The comparison is exact. Because the first published value (0.5) differs from the unmoved
    // pointer (-1), the first call writes -1 to both words.
    if (mouse.pointer_x == mouse.published_x && mouse.pointer_y == mouse.published_y) return;
    mouse.published_x = mouse.pointer_x;
    store_shared_word(mouse_x_word, to_fixed_32_32(mouse.published_x));
    mouse.published_y = mouse.pointer_y;
    store_shared_word(mouse_y_word, to_fixed_32_32(mouse.published_y));
}

void publish_buttons(const MouseState& mouse) {
    store_shared_word(left_button_word, mouse.left_button ? 1 : 0);
    store_shared_word(right_button_word, mouse.right_button ? 1 : 0);
}

void apply_wheel_steps(MouseState& mouse) {
    // When both flags are set, both steps are applied and the word ends unchanged.
    if (mouse.wheel_up) {
        step_wheel(-1);
        mouse.wheel_up = false;
    }
    if (mouse.wheel_down) {
        step_wheel(1);
        mouse.wheel_down = false;
    }
}
