// Key codes: the host's number for a key in its key table, 0 to 511. Codes
// 1 to 255 are character bytes (ISO 8859-1, plus the four double-acute
// letters of ISO 8859-2); codes from 256 name keys without a character and
// never reach the guest as such: the arrows, Home, End, Delete, BackSpace,
// Print and Super arrive as the codes of input/guest_key_codes.h, the others
// not at all.
#pragma once

#include <cstdint>

inline constexpr int key_code_count = 512;

inline constexpr int key_up = 256;
inline constexpr int key_down = 257;
inline constexpr int key_right = 258;
inline constexpr int key_left = 259;
inline constexpr int key_page_down = 260;
inline constexpr int key_page_up = 261;
inline constexpr int key_home = 262;
inline constexpr int key_end = 263;
inline constexpr int key_delete = 265;
inline constexpr int key_shift = 266;
inline constexpr int key_f1 = 267;  // F1 to F10 are 267 to 276
inline constexpr int key_control = 279;
inline constexpr int key_alt = 280;
inline constexpr int key_backspace = 281;
inline constexpr int key_print = 282;
inline constexpr int key_super = 283;

// Keysyms whose character the string lookup does not give (ISO 8859-2 only).
inline constexpr unsigned long keysym_odoubleacute = 0x1F5;
inline constexpr unsigned long keysym_udoubleacute = 0x1FB;

// The key table's code for a key's unshifted keysym, or -1 when the keysym
// has no entry (the string lookup then decides).
int key_table_code(unsigned long keysym);

// The code of a key without a table entry, from what the 1-byte string
// lookup gave: its byte when it gave one; otherwise ő and ű (Ő and Ű while
// Shift is down in the key state table), and 0 for any other key.
int looked_up_key_code(unsigned long keysym, int looked_up_count, std::uint8_t looked_up_byte, bool shift_down);
