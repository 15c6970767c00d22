#include "input/key_mapping.h"

#include "input/guest_key_codes.h"

namespace {

// Keysyms first..last give code, code + 1, ... in turn.
struct KeyTableEntry {
    unsigned long first;
    unsigned long last;
    int code;
};

constexpr KeyTableEntry key_table[] = {
    {0xFF0D, 0xFF0D, return_key_code},
    {0xFF8D, 0xFF8D, return_key_code},  // KP_Enter
    {0xFF1B, 0xFF1B, escape_key_code},
    {0xFF08, 0xFF08, key_backspace},
    {0xFF50, 0xFF50, key_home},
    {0xFF51, 0xFF51, key_left},
    {0xFF52, 0xFF52, key_up},
    {0xFF53, 0xFF53, key_right},
    {0xFF54, 0xFF54, key_down},
    {0xFF55, 0xFF55, key_page_up},
    {0xFF56, 0xFF56, key_page_down},
    {0xFF57, 0xFF57, key_end},
    {0xFF61, 0xFF61, key_print},
    // Keypad keys give their digit whatever Num Lock says: their unshifted
    // keysym is the cursor-movement one.
    {0xFF95, 0xFF95, '7'},  // KP_Home
    {0xFF96, 0xFF96, '4'},  // KP_Left
    {0xFF97, 0xFF97, '8'},  // KP_Up
    {0xFF98, 0xFF98, '6'},  // KP_Right
    {0xFF99, 0xFF99, '2'},  // KP_Down
    {0xFF9A, 0xFF9A, '9'},  // KP_Page_Up
    {0xFF9B, 0xFF9B, '3'},  // KP_Page_Down
    {0xFF9C, 0xFF9C, '1'},  // KP_End
    {0xFF9D, 0xFF9D, '5'},  // KP_Begin
    {0xFF9E, 0xFF9E, '0'},  // KP_Insert
    {0xFF9F, 0xFF9F, ','},  // KP_Delete
    {0xFFAA, 0xFFAA, '*'},  // KP_Multiply
    {0xFFAB, 0xFFAB, '+'},  // KP_Add
    {0xFFAD, 0xFFAD, '-'},  // KP_Subtract
    {0xFFAF, 0xFFAF, '/'},  // KP_Divide
    {0xFFBE, 0xFFC7, key_f1},  // F1 to F10
    {0xFFE1, 0xFFE1, key_shift},    // Shift_L
    {0xFFE2, 0xFFE2, key_shift},    // Shift_R
    {0xFFE3, 0xFFE3, key_control},  // Control_L
    {0xFFE4, 0xFFE4, key_control},  // Control_R
    {0xFFE9, 0xFFE9, key_alt},      // Alt_L
    {0xFFEA, 0xFFEA, key_alt},      // Alt_R
    {0xFFEB, 0xFFEB, key_super},    // Super_L
    {0xFFFF, 0xFFFF, key_delete},
};

}  // namespace

int key_table_code(unsigned long keysym) {
    for (const KeyTableEntry& entry : key_table)
        if (keysym >= entry.first && keysym <= entry.last)
            return entry.code + static_cast<int>(keysym - entry.first);
    return -1;
}

int looked_up_key_code(unsigned long keysym, int looked_up_count, std::uint8_t looked_up_byte, bool shift_down) {
    if (looked_up_count == 1) return looked_up_byte;
    if (keysym == keysym_odoubleacute) return shift_down ? 213 : 245;
    if (keysym == keysym_udoubleacute) return shift_down ? 219 : 251;
    return 0;
}
