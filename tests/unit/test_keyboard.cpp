#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <vector>

#include "input/key_mapping.h"
#include "tests/unit/input_loop.h"

namespace {

TEST(KeyMapping, KeyTableThenStringLookupThenDoubleAcuteLetters) {
    struct Case {
        unsigned long keysym;
        int looked_up_count;
        int byte;
        bool shift_down;
        int code;
    };
    const Case cases[] = {
        {XK_Return, 1, 13, false, 13},      {XK_KP_Enter, 1, 13, false, 13}, {XK_Escape, 1, 27, false, 27},
        {XK_BackSpace, 1, 8, false, 281},   {XK_Home, 0, 0, false, 262},     {XK_Left, 0, 0, false, 259},
        {XK_Up, 0, 0, false, 256},          {XK_Right, 0, 0, false, 258},    {XK_Down, 0, 0, false, 257},
        {XK_Page_Up, 0, 0, false, 261},     {XK_Page_Down, 0, 0, false, 260}, {XK_End, 0, 0, false, 263},
        {XK_Print, 0, 0, false, 282},       {XK_Delete, 1, 127, false, 265}, {XK_Super_L, 0, 0, false, 283},
        {XK_Shift_L, 0, 0, false, 266},     {XK_Shift_R, 0, 0, false, 266},  {XK_Control_L, 0, 0, false, 279},
        {XK_Control_R, 0, 0, false, 279},   {XK_Alt_L, 0, 0, false, 280},    {XK_Alt_R, 0, 0, false, 280},
        {XK_F1, 0, 0, false, 267},          {XK_F5, 0, 0, false, 271},       {XK_F10, 0, 0, false, 276},
        // The keypad gives digits whatever the lookup would say (Num Lock).
        {XK_KP_Home, 1, '7', false, '7'},   {XK_KP_Home, 0, 0, false, '7'},  {XK_KP_Left, 0, 0, false, '4'},
        {XK_KP_Up, 0, 0, false, '8'},       {XK_KP_Right, 0, 0, false, '6'}, {XK_KP_Down, 0, 0, false, '2'},
        {XK_KP_Page_Up, 0, 0, false, '9'},  {XK_KP_Page_Down, 0, 0, false, '3'}, {XK_KP_End, 0, 0, false, '1'},
        {XK_KP_Begin, 0, 0, false, '5'},    {XK_KP_Insert, 0, 0, false, '0'}, {XK_KP_Delete, 1, '.', false, ','},
        {XK_KP_Multiply, 0, 0, false, '*'}, {XK_KP_Add, 0, 0, false, '+'},  {XK_KP_Subtract, 0, 0, false, '-'},
        {XK_KP_Divide, 0, 0, false, '/'},
        // Not in the table: the looked-up byte, or 0.
        {XK_a, 1, 'a', false, 'a'},         {XK_a, 1, 'A', true, 'A'},       {XK_c, 1, 3, false, 3},
        {XK_Tab, 1, '\t', false, '\t'},     {XK_eacute, 1, 0xE9, false, 0xE9}, {XK_ydiaeresis, 1, 0xFF, false, 255},
        {XK_a, 1, 0, false, 0},             {XK_Insert, 0, 0, false, 0},     {XK_F11, 0, 0, false, 0},
        {XK_Super_R, 0, 0, false, 0},       {XK_Num_Lock, 0, 0, false, 0},
        {XK_odoubleacute, 0, 0, false, 245}, {XK_odoubleacute, 0, 0, true, 213},
        {XK_udoubleacute, 0, 0, false, 251}, {XK_udoubleacute, 0, 0, true, 219},
        {XK_Odoubleacute, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        int code = key_table_code(c.keysym);
        if (code < 0)
            code = looked_up_key_code(c.keysym, c.looked_up_count, static_cast<std::uint8_t>(c.byte), c.shift_down);
        EXPECT_EQ(code, c.code) << std::hex << "keysym 0x" << c.keysym << " shift " << c.shift_down;
    }
}

using Keyboard = InputLoop;

TEST_F(Keyboard, DoubleAcuteLetterTakesShiftFromTheKeyStateTable) {
    EXPECT_EQ(delivered({press(XK_odoubleacute)}), 245);
    iteration({release(XK_odoubleacute), press(XK_Shift_L)});
    EXPECT_EQ(delivered({press(XK_odoubleacute)}), 213);
    iteration({release(XK_odoubleacute), release(XK_Shift_L)});
    EXPECT_EQ(delivered({press(XK_udoubleacute)}), 251);
}

TEST_F(Keyboard, LetterIsDeliveredOncePerPress) {
    EXPECT_EQ(delivered({letter_press('a')}), 'a');
    EXPECT_EQ(delivered(), 0);  // still down, but no longer new
    EXPECT_EQ(delivered({letter_release('a')}), 0);
    EXPECT_EQ(delivered({letter_press('a')}), 'a');  // the server's auto-repeat
}

TEST_F(Keyboard, KeyPressedAndReleasedInOnePollIsNotDelivered) {
    EXPECT_EQ(delivered({letter_press('a'), letter_release('a')}), 0);
    EXPECT_EQ(delivered(), 0);
}

TEST_F(Keyboard, OfTwoKeysInOnePollTheLowerCodeGoesAndTheOtherIsLost) {
    EXPECT_EQ(delivered({letter_press('x'), letter_press('b')}), 'b');
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(state.keyboard.scan_position, 0);
}

TEST_F(Keyboard, KeyBelowTheScanPositionIsLost) {
    EXPECT_EQ(delivered({letter_press('b')}), 'b');
    EXPECT_EQ(state.keyboard.scan_position, 'b' + 1);
    EXPECT_EQ(delivered({letter_release('b'), letter_press('a')}), 0);
    EXPECT_EQ(state.keyboard.scan_position, 0);
    EXPECT_EQ(delivered(), 0);
}

TEST_F(Keyboard, KeyAtTheScanPositionGoesFirst) {
    EXPECT_EQ(delivered({letter_press('a')}), 'a');
    EXPECT_EQ(delivered({letter_release('a'), letter_press('x'), letter_press('b')}), 'b');
}

TEST_F(Keyboard, ScanPositionPastTheLastCharacterCostsAnIterationAndRestarts) {
    EXPECT_EQ(delivered({press(XK_ydiaeresis, 0xFF)}), 255);
    EXPECT_EQ(state.keyboard.scan_position, 256);
    EXPECT_EQ(delivered({release(XK_ydiaeresis, 0xFF), letter_press('a')}), 0);
    EXPECT_EQ(state.keyboard.scan_position, 0);
    EXPECT_EQ(delivered(), 0);  // the new-key table was cleared by this poll
}

TEST_F(Keyboard, KeysWithoutAGuestCodeDeliverNothing) {
    for (unsigned long keysym : {XK_F5, XK_Page_Up, XK_Page_Down, XK_Insert, XK_F10}) {
        EXPECT_EQ(delivered({press(keysym)}), 0) << keysym;
        EXPECT_EQ(delivered(), 0) << keysym;
        iteration({release(keysym)});
    }
}

TEST_F(Keyboard, CodeZeroUsesUpTheIterationsDelivery) {
    EXPECT_EQ(delivered({press(XK_Insert), letter_press('a')}), 0);
    EXPECT_EQ(state.keyboard.scan_position, 1);
    EXPECT_EQ(delivered(), 0);
}

TEST_F(Keyboard, RepeatingKeysGoInTheirOrderWhileDown) {
    // Every repeating key down at once; releasing the winner each time shows
    // the next one in the order.
    struct Repeating {
        unsigned long keysym;
        int byte;
        std::int64_t code;
    };
    const Repeating keys[] = {
        {XK_Super_L, -1, 1},   {XK_asciicircum, '^', 24}, {XK_Tab, '\t', 32},  {XK_asciitilde, '~', 31},
        {XK_Print, -1, 192},   {XK_Home, -1, 2},          {XK_End, -1, 3},     {XK_BackSpace, 8, 8},
        {XK_Delete, 127, 29},  {XK_Left, -1, 15},         {XK_Right, -1, 17},  {XK_Down, -1, 16},
        {XK_Up, -1, 14},
    };
    std::vector<InputEvent> all;
    for (const Repeating& k : keys) all.push_back(press(k.keysym, k.byte));
    iteration(all);
    for (const Repeating& k : keys) {
        EXPECT_EQ(take(), k.code) << k.keysym;
        iteration({release(k.keysym, k.byte)});
    }
    EXPECT_EQ(take(), 0);
}

TEST_F(Keyboard, HeldArrowStreamsItsCodeWheneverTheRegisterIsEmpty) {
    iteration({press(XK_Right)});
    EXPECT_EQ(take(), 17);
    // The scan position creeps up by one per code; past 255 it costs one
    // iteration to restart.
    for (int p = 1; p < 300; ++p) ASSERT_EQ(delivered(), p == 256 ? 0 : 17) << p;
    iteration();
    EXPECT_EQ(key_register(), 17);
    memory.set_word(key_register_word, 99);  // not taken: left alone
    iteration();
    EXPECT_EQ(take(), 99);
    EXPECT_EQ(delivered({release(XK_Right)}), 0);
}

TEST_F(Keyboard, FirstRepeatingKeyInTheOrderWinsAmongSeveralHeld) {
    struct Case {
        std::vector<unsigned long> held;
        std::int64_t code;
    };
    const Case cases[] = {
        {{XK_Up, XK_Right}, 17}, {{XK_Left, XK_Right}, 15}, {{XK_Down, XK_Home}, 2}, {{XK_Up, XK_Home}, 2},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> presses, releases;
        for (unsigned long keysym : c.held) {
            presses.push_back(press(keysym));
            releases.push_back(release(keysym));
        }
        EXPECT_EQ(delivered(presses), c.code);
        EXPECT_EQ(delivered(), c.code);
        iteration(releases);
        take();
    }
}

TEST_F(Keyboard, RepeatingCharacterArrivesAsItselfOnlyAtItsScanPosition) {
    EXPECT_EQ(delivered({press(XK_Tab, '\t')}), 32);
    EXPECT_EQ(delivered(), 32);
    iteration({release(XK_Tab, '\t')});
    state.keyboard.scan_position = 9;
    EXPECT_EQ(delivered({press(XK_Tab, '\t')}), 9);
    EXPECT_EQ(delivered(), 32);
}

TEST_F(Keyboard, CharacterPressedWhileAnArrowIsHeldGetsThroughOnlyAtTheScanPosition) {
    EXPECT_EQ(delivered({press(XK_Left)}), 15);
    EXPECT_EQ(delivered({letter_press('a')}), 15);  // scan position 1: 'a' is lost
    iteration({letter_release('a')});
    take();
    state.keyboard.scan_position = 'a';
    EXPECT_EQ(delivered({letter_press('a')}), 'a');
    EXPECT_EQ(delivered(), 15);
}

TEST_F(Keyboard, ReleasedModifierForgetsEveryKeyStillDown) {
    EXPECT_EQ(delivered({press(XK_Shift_L), press(XK_Right)}), 17);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(delivered(), 17);  // Shift held alone clears nothing
    EXPECT_TRUE(state.keyboard.shift_latch);
    EXPECT_EQ(delivered({release(XK_Shift_L)}), 0);  // Right is physically still down
    EXPECT_FALSE(state.keyboard.shift_latch);
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(delivered({press(XK_Right)}), 17);  // until the server repeats its press
}

TEST_F(Keyboard, CtrlReleaseClearsTablesAndItsLatch) {
    EXPECT_EQ(delivered({press(XK_Control_L), press(XK_c, 3)}), 3);
    EXPECT_TRUE(state.keyboard.ctrl_latch);
    iteration({release(XK_Control_L)});
    EXPECT_FALSE(state.keyboard.ctrl_latch);
    EXPECT_EQ(state.keyboard.key_state_table['\x03'], 0);  // 'c' is still down, but forgotten
}

TEST_F(Keyboard, ModifierReleaseClearsLaterLatchesAtOnceAndEarlierOnesNextIteration) {
    iteration({press(XK_Shift_L), press(XK_Alt_L), press(XK_Control_L)});
    EXPECT_TRUE(state.keyboard.shift_latch && state.keyboard.alt_latch && state.keyboard.ctrl_latch);
    iteration({release(XK_Alt_L)});
    EXPECT_TRUE(state.keyboard.shift_latch);  // tested before Alt: Shift was still down then
    EXPECT_FALSE(state.keyboard.alt_latch);
    EXPECT_FALSE(state.keyboard.ctrl_latch);  // Control forgotten though still down
    iteration();
    EXPECT_FALSE(state.keyboard.shift_latch);
}

TEST_F(Keyboard, CloseRequestWritesSixOverAnUntakenCode) {
    EXPECT_EQ(delivered({letter_press('a')}), 'a');
    iteration({letter_release('a'), letter_press('b')});
    EXPECT_EQ(key_register(), 'b');
    close_request_flag = 1;
    iteration();
    EXPECT_EQ(take(), 6);
    EXPECT_EQ(close_request_flag.load(), 0);
    EXPECT_EQ(delivered(), 0);
}

TEST_F(Keyboard, WindowManagerMessageOnTheInputConnectionBecomesCodeSix) {
    EXPECT_EQ(delivered({InputEvent{ClientMessage}}), 6);
    EXPECT_EQ(delivered(), 0);
}

}  // namespace
