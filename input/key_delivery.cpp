#include "input/key_delivery.h"

#include <cstring>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "video/display_window.h"

namespace {

// Key down, and the code the guest receives for it, in the order tested.
struct RepeatingKey {
    int key;
    std::int64_t code;
};

constexpr RepeatingKey repeating_keys[] = {
    {key_super, 1},  {'^', 24},       {'\t', 32},      {'~', 31},     {key_print, 192},
    {key_home, 2},   {key_end, 3},    {key_backspace, 8}, {key_delete, 29}, {key_left, 15},
    {key_right, 17}, {key_down, 16},  {key_up, 14},
};

constexpr std::int64_t last_character_code = 255;

void deliver(KeyboardState& keyboard, std::int64_t code) {
    store_shared_word(key_register_word, code);
    keyboard.scan_position = code + 1;
}

// A latched modifier found up clears everything and its latch.
void release_if_up(KeyboardState& keyboard, bool& latch, int key) {
    if (latch && !keyboard.key_state_table[key]) {
        clear_all_key_state(keyboard);
        latch = false;
    }
}

}  // namespace

void press_key(KeyboardState& keyboard, int code) {
    keyboard.key_state_table[code] = 1;
    keyboard.new_key_table[code] = 1;
}

void release_key(KeyboardState& keyboard, int code) {
    keyboard.key_state_table[code] = 0;
    keyboard.new_key_table[code] = 0;
}

void clear_new_keys(KeyboardState& keyboard) { std::memset(keyboard.new_key_table, 0, sizeof keyboard.new_key_table); }

void clear_all_key_state(KeyboardState& keyboard) {
    std::memset(keyboard.key_state_table, 0, sizeof keyboard.key_state_table);
    clear_new_keys(keyboard);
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
    const std::int64_t p = keyboard.scan_position;
    if (p > last_character_code) {
        keyboard.scan_position = 0;
        return;
    }
    if (keyboard.new_key_table[p]) {
        deliver(keyboard, p);
        return;
    }
    for (const RepeatingKey& repeating : repeating_keys) {
        if (keyboard.key_state_table[repeating.key]) {
            store_shared_word(key_register_word, repeating.code);
            keyboard.scan_position = p + 1;
            return;
        }
    }
    for (std::int64_t k = p + 1; k <= last_character_code; ++k) {
        if (keyboard.new_key_table[k]) {
            deliver(keyboard, k);
            return;
        }
    }
    keyboard.scan_position = 0;
}
