#include "input/key_delivery.h"

#include <cstring>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "input/guest_key_codes.h"
#include "video/window_state.h"

namespace {

// Key down, and the code the guest receives for it, in the order tested.
struct RepeatingKey {
    int key;
    int code;
};

constexpr RepeatingKey repeating_keys[] = {
    {key_super, super_key_code},
    {'^', caret_key_code},
    {'\t', tab_key_code},
    {'~', tilde_key_code},
    {key_print, print_key_code},
    {key_home, home_key_code},
    {key_end, end_key_code},
    {key_backspace, backspace_key_code},
    {key_delete, delete_key_code},
    {key_left, left_key_code},
    {key_right, right_key_code},
    {key_down, down_key_code},
    {key_up, up_key_code},
};

constexpr int last_character_code = 255;

// What a press of the key gives the guest: a repeating key's code, a
// character, or nothing (0) for the keys the guest never sees.
int guest_code_of_press(int key) {
    for (const RepeatingKey& repeating : repeating_keys)
        if (repeating.key == key) return repeating.code;
    return key <= last_character_code ? key : 0;
}

void queue_code(KeyboardState& keyboard, int code) {
    if (code == 0 || keyboard.queue_length == key_queue_capacity) return;
    const int end = (keyboard.queue_start + keyboard.queue_length) % key_queue_capacity;
    keyboard.key_queue[end] = static_cast<std::uint8_t>(code);
    ++keyboard.queue_length;
}

int take_queued_code(KeyboardState& keyboard) {
    const int code = keyboard.key_queue[keyboard.queue_start];
    keyboard.queue_start = (keyboard.queue_start + 1) % key_queue_capacity;
    --keyboard.queue_length;
    return code;
}

// A latched modifier found up clears everything and its latch.
void release_if_up(KeyboardState& keyboard, bool& latch, int key) {
    if (latch && !keyboard.key_state_table[key]) {
        clear_all_key_state(keyboard);
        latch = false;
    }
}

}  // namespace

void press_key(KeyboardState& keyboard, std::uint8_t keycode, int code) {
    // A second press without a release in between replaces the first.
    release_key(keyboard, keycode);
    if (code == 0) return;
    keyboard.key_state_table[code] = 1;
    keyboard.pressed_codes[keycode] = static_cast<std::uint16_t>(code);
    queue_code(keyboard, guest_code_of_press(code));
}

void release_key(KeyboardState& keyboard, std::uint8_t keycode) {
    keyboard.key_state_table[keyboard.pressed_codes[keycode]] = 0;
    keyboard.pressed_codes[keycode] = 0;
}

void clear_all_key_state(KeyboardState& keyboard) {
    std::memset(keyboard.key_state_table, 0, sizeof keyboard.key_state_table);
    std::memset(keyboard.pressed_codes, 0, sizeof keyboard.pressed_codes);
}

void check_modifier_release(KeyboardState& keyboard) {
    if (keyboard.key_state_table[key_shift]) keyboard.shift_latch = true;
    if (keyboard.key_state_table[key_alt]) keyboard.alt_latch = true;
    if (keyboard.key_state_table[key_control]) keyboard.ctrl_latch = true;
    release_if_up(keyboard, keyboard.shift_latch, key_shift);
    release_if_up(keyboard, keyboard.alt_latch, key_alt);
    release_if_up(keyboard, keyboard.ctrl_latch, key_control);
}

void serve_close_request() {
    // Taking the flag in one exchange keeps a request that arrives meanwhile.
    if (close_request_flag.exchange(0)) store_shared_word(key_register_word, close_key_code);
}

bool key_register_full() { return load_shared_word(key_register_word) != 0; }

void deliver_key(KeyboardState& keyboard) {
    if (keyboard.queue_length > 0) {
        store_shared_word(key_register_word, take_queued_code(keyboard));
        return;
    }
    for (const RepeatingKey& repeating : repeating_keys) {
        if (keyboard.key_state_table[repeating.key]) {
            store_shared_word(key_register_word, repeating.code);
            return;
        }
    }
}
