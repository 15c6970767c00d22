// The host side of the key register: which keys are down, the codes of key
// presses the guest has not yet taken, and the one code per loop iteration
// handed to the guest.
//
// Every press that gives the guest a code queues that code, however short
// the press and however many keys went down in one poll; the guest takes the
// queue in press order, one code each time it has emptied the register.
// While the queue is empty and a repeating key (arrows, Home, Tab, ...) is
// down, the first of them in their order is written again, so a held
// repeating key streams its code.
//
// Each X key remembers the code its press set, and its release clears that
// code, even when a modifier that changed in between would map it otherwise.
#pragma once

#include <cstdint>

#include "input/key_mapping.h"

// Codes pressed and not yet taken; a full queue drops the newest.
inline constexpr int key_queue_capacity = 64;
// X keycodes are one byte.
inline constexpr int x_keycode_count = 256;

struct KeyboardState {
    std::uint8_t key_state_table[key_code_count] = {};  // 1 while the key is down
    std::uint16_t pressed_codes[x_keycode_count] = {};  // per X keycode: the code its press set, 0 none
    std::uint8_t key_queue[key_queue_capacity] = {};    // ring of guest codes in press order
    int queue_start = 0;
    int queue_length = 0;
    bool shift_latch = false;
    bool alt_latch = false;
    bool ctrl_latch = false;
};

// The X key `keycode` went down and maps to `code` (0: a key without a code,
// which changes nothing).
void press_key(KeyboardState& keyboard, std::uint8_t keycode, int code);
// The X key `keycode` went up: the code its press set is no longer down.
void release_key(KeyboardState& keyboard, std::uint8_t keycode);

// Forgets every key that is down; the queued codes, the latches stay.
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

// Writes at most one code to the key register, which must be empty: the
// oldest queued code, else the code of the first repeating key down.
void deliver_key(KeyboardState& keyboard);
