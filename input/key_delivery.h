// The host side of the key register: which keys are down, which went down in
// the last poll, and the one code per loop iteration handed to the guest.
//
// Delivery scans the new-key table from the scan position: the key at the
// scan position goes first; while a repeating key (arrows, Home, Tab, ...) is
// down, its code is written instead and the scan position creeps up by one,
// so a character pressed meanwhile gets through only when the scan position
// meets its code; otherwise the first new key above the scan position goes.
// At most one of the keys that went down in one poll is delivered.
#pragma once

#include <cstdint>

#include "input/key_mapping.h"

struct KeyboardState {
    std::uint8_t key_state_table[key_code_count] = {};  // 1 while the key is down
    std::uint8_t new_key_table[key_code_count] = {};    // 1 when it went down in the last poll
    std::int64_t scan_position = 0;
    bool shift_latch = false;
    bool alt_latch = false;
    bool ctrl_latch = false;
};

void press_key(KeyboardState& keyboard, int code);
void release_key(KeyboardState& keyboard, int code);

// Forgets the keys that went down in the previous poll.
void clear_new_keys(KeyboardState& keyboard);

// Both tables to zero; the latches and the scan position stay.
void clear_all_key_state(KeyboardState& keyboard);

// Latches Shift, Alt and Control while they are down; the first iteration
// that finds a latched one up clears all key state (which also makes every
// later latched modifier count as released).
void check_modifier_release(KeyboardState& keyboard);

// The window manager asked to close the window: code 6 goes into the key
// register at once, over any code the guest has not taken.
void serve_close_request();

// True while the guest has not taken the last code.
bool key_register_full();

// Writes at most one code to the key register, which must be empty.
void deliver_key(KeyboardState& keyboard);
