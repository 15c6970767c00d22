// The codes a guest reads from the key register for keys that do not arrive
// as a character byte of their own. Guest programs know them by these names:
// the assembler predefines every entry of named_guest_key_codes, so the
// names a program uses and the codes the input thread writes cannot differ.
//
// Every other key that reaches the guest arrives as its character byte
// (ISO 8859-2; Ctrl with a letter gives 1 to 26). The window's close request
// arrives as close_key_code (core/memory_map.h).
#pragma once

inline constexpr int super_key_code = 1;
inline constexpr int home_key_code = 2;
inline constexpr int end_key_code = 3;
inline constexpr int backspace_key_code = 8;
inline constexpr int return_key_code = 13;  // Return and the keypad's Enter
inline constexpr int up_key_code = 14;
inline constexpr int left_key_code = 15;
inline constexpr int down_key_code = 16;
inline constexpr int right_key_code = 17;
inline constexpr int caret_key_code = 24;   // the character "^"
inline constexpr int escape_key_code = 27;
inline constexpr int delete_key_code = 29;
inline constexpr int tilde_key_code = 31;   // the character "~"
inline constexpr int tab_key_code = 32;     // the same code as the space bar
inline constexpr int print_key_code = 192;

struct NamedGuestKeyCode {
    const char* name;
    int code;
};

#define GUEST_KEY_CODE(name) NamedGuestKeyCode{#name, name}

inline constexpr NamedGuestKeyCode named_guest_key_codes[] = {
    GUEST_KEY_CODE(super_key_code),
    GUEST_KEY_CODE(home_key_code),
    GUEST_KEY_CODE(end_key_code),
    GUEST_KEY_CODE(backspace_key_code),
    GUEST_KEY_CODE(return_key_code),
    GUEST_KEY_CODE(up_key_code),
    GUEST_KEY_CODE(left_key_code),
    GUEST_KEY_CODE(down_key_code),
    GUEST_KEY_CODE(right_key_code),
    GUEST_KEY_CODE(caret_key_code),
    GUEST_KEY_CODE(escape_key_code),
    GUEST_KEY_CODE(delete_key_code),
    GUEST_KEY_CODE(tilde_key_code),
    GUEST_KEY_CODE(tab_key_code),
    GUEST_KEY_CODE(print_key_code),
};

#undef GUEST_KEY_CODE
