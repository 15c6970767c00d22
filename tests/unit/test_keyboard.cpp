/*
 * Tests the keyboard path to the guest. The function pairs key_table_code and looked_up_key_code
 * are checked alone, with the lookup used as a fallback. The InputLoop fixture then runs whole
 * iterations with scripted X events and reads the key register word the guest sees. The state
 * object carries the latches and the key state table from one iteration to the next, so the order
 * of iterations within a test matters. take() reads the register and leaves it 0, as the guest
 * would.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <iterator>
#include <vector>

#include "input/key_mapping.h"
#include "tests/unit/input_loop.h"

namespace {

// key_table_code returns a negative value for keysyms outside its table, and only then is the
// lookup used. The table wins even when the lookup found a byte: BackSpace looked up as 8 still
// gives 281, and keypad Delete looked up as '.' gives ','. Outside the table, one looked-up byte
// gives that byte and no byte gives 0. The two lower-case double-acute letters are the exception
// and pick 245/213 or 251/219 by the Shift flag, while upper-case Odoubleacute gives 0.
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

// Shift comes from the key state table that earlier iterations left behind, not from the event.
// Pressing Shift_L in one iteration turns the next odoubleacute from 245 into 213.
TEST_F(Keyboard, DoubleAcuteLetterTakesShiftFromTheKeyStateTable) {
    EXPECT_EQ(delivered({press(XK_odoubleacute)}), 245);
    iteration({release(XK_odoubleacute), press(XK_Shift_L)});
    EXPECT_EQ(delivered({press(XK_odoubleacute)}), 213);
    iteration({release(XK_odoubleacute), release(XK_Shift_L)});
    EXPECT_EQ(delivered({press(XK_udoubleacute)}), 251);
}

// A held letter is handed over once. The register stays 0 while the letter is down, and only a
// fresh press event delivers it again.
TEST_F(Keyboard, LetterIsDeliveredOncePerPress) {
    EXPECT_EQ(delivered({letter_press('a')}), 'a');
    EXPECT_EQ(delivered(), 0);  // still down, but taken
    EXPECT_EQ(delivered({letter_release('a')}), 0);
    EXPECT_EQ(delivered({letter_press('a')}), 'a');  // the server's auto-repeat
}

// Every press that reaches one iteration is queued in press order, whatever its code or overlap,
// and releases in the same poll don't cancel it. Tab gives 32 and Right gives 17, while Insert, F5
// and Page_Up deliver nothing here.
TEST_F(Keyboard, EveryPressInOnePollArrivesInPressOrder) {
    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        std::vector<std::int64_t> codes;
    };
    const Case cases[] = {
        {"tap", {letter_press('a'), letter_release('a')}, {'a'}},
        {"two taps of one key", {letter_press('a'), letter_release('a'), letter_press('a'), letter_release('a')},
         {'a', 'a'}},
        {"higher code first", {letter_press('x'), letter_release('x'), letter_press('b'), letter_release('b')},
         {'x', 'b'}},
        {"overlapping", {letter_press('x'), letter_press('b'), letter_release('x'), letter_release('b')}, {'x', 'b'}},
        {"Shift released before its letter",
         {press(XK_Shift_L), press(XK_a, 'A'), release(XK_Shift_L), release(XK_a, 'a')},
         {'A'}},
        {"arrow tap", {press(XK_Right), release(XK_Right)}, {17}},
        {"Tab tap", {press(XK_Tab, '\t'), release(XK_Tab, '\t')}, {32}},
        {"keys without a code", {press(XK_Insert), press(XK_F5), press(XK_Page_Up), letter_press('a')}, {'a'}},
    };
    for (const Case& c : cases) {
        // A fresh InputState per case keeps codes and latches from the previous case from leaking
        // in.
        state = InputState{};
        iteration(c.events);
        std::vector<std::int64_t> codes;
        // The first code is read with take(), and any further ones with delivered(), until a 0.
        // The cap of 100 ends the loop if a code kept repeating.
        for (std::int64_t code = take(); code != 0 && codes.size() < 100; code = delivered()) codes.push_back(code);
        EXPECT_EQ(codes, c.codes) << c.what;
    }
}

// Each new press is queued behind the code still in the register. take() empties the register, but
// the next queued code is only moved in by a later iteration.
TEST_F(Keyboard, CodesWaitInTheQueueUntilTheGuestTakesThem) {
    iteration({letter_press('c')});
    iteration({letter_release('c'), letter_press('b')});
    iteration({letter_release('b'), letter_press('a')});
    EXPECT_EQ(take(), 'c');
    EXPECT_EQ(key_register(), 0);  // taken just now: the next code comes with the next iteration
    EXPECT_EQ(delivered(), 'b');
    EXPECT_EQ(delivered(), 'a');
    EXPECT_EQ(delivered(), 0);
}

// With '!' still in the register, 70 presses arrive in one iteration. Only the first
// key_queue_capacity of them are kept, 'a' onward in order, and the rest are dropped. After the
// queue drains, a new press is queued again.
TEST_F(Keyboard, FullQueueDropsTheNewestPresses) {
    // The guest has not taken its last code while 70 letters are typed.
    memory.set_word(key_register_word, '!');
    std::vector<InputEvent> burst;
    for (int i = 0; i < 70; ++i) {
        burst.push_back(letter_press(static_cast<char>('a' + i % 26)));
        burst.push_back(letter_release(static_cast<char>('a' + i % 26)));
    }
    iteration(burst);
    EXPECT_EQ(take(), '!');
    for (int i = 0; i < key_queue_capacity; ++i) ASSERT_EQ(delivered(), 'a' + i % 26) << i;
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(delivered({letter_press('z')}), 'z');  // room again
}

TEST_F(Keyboard, RepeatingKeysGoInTheirOrderWhileDown) {
    // Every repeating key pressed in reverse order: each press arrives once,
    // in press order; then, releasing the winner each time shows the next
    // one in the order.
    struct Repeating {
        unsigned long keysym;
        int byte;
        std::int64_t code;
    };
    // The array order is the priority among held repeating keys: an earlier key wins over a later
    // one. The third column is what each key delivers, for example Super_L 1 and Right 17.
    const Repeating keys[] = {
        {XK_Super_L, -1, 1},   {XK_asciicircum, '^', 24}, {XK_Tab, '\t', 32},  {XK_asciitilde, '~', 31},
        {XK_Print, -1, 192},   {XK_Home, -1, 2},          {XK_End, -1, 3},     {XK_BackSpace, 8, 8},
        {XK_Delete, 127, 29},  {XK_Left, -1, 15},         {XK_Right, -1, 17},  {XK_Down, -1, 16},
        {XK_Up, -1, 14},
    };
    std::vector<InputEvent> all;
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) all.push_back(press(k->keysym, k->byte));
    iteration(all);
    // The presses were sent in reverse array order, and each comes out once in that press order.
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) EXPECT_EQ(delivered(), k->code) << k->keysym;
    // With the queue drained, this iteration puts the winner, the first key in the array, into the
    // register.
    iteration();
    // Releasing the key just taken makes the next key in the array the winner. After the last
    // release nothing is held, so the register stays 0.
    for (const Repeating& k : keys) {
        EXPECT_EQ(take(), k.code) << k.keysym;
        iteration({release(k.keysym, k.byte)});
    }
    EXPECT_EQ(take(), 0);
}

// A held repeating key writes its code whenever an iteration finds the register empty, 300 times
// here. It never overwrites a code the guest hasn't taken, such as 99.
TEST_F(Keyboard, HeldArrowStreamsItsCodeWheneverTheRegisterIsEmpty) {
    iteration({press(XK_Right)});
    for (int i = 0; i < 300; ++i) ASSERT_EQ(delivered(), 17) << i;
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
    // Right (17) beats Up, Left (15) beats Right, and Home (2) beats both Down and Up, as in the
    // array order of the previous test.
    const Case cases[] = {
        {{XK_Up, XK_Right}, 17}, {{XK_Left, XK_Right}, 15}, {{XK_Down, XK_Home}, 2}, {{XK_Up, XK_Home}, 2},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> presses, releases;
        for (unsigned long keysym : c.held) {
            presses.push_back(press(keysym));
            releases.push_back(release(keysym));
        }
        // The presses themselves come first, one code each.
        EXPECT_NE(delivered(presses), 0);
        // The remaining presses each deliver their own queued code.
        for (std::size_t i = 1; i < c.held.size(); ++i) EXPECT_NE(delivered(), 0);
        // Only then does the winner repeat, iteration after iteration.
        EXPECT_EQ(delivered(), c.code);
        EXPECT_EQ(delivered(), c.code);
        iteration(releases);
        // Emptying the register keeps a pending code from reaching the next case.
        take();
    }
}

// Letters typed while an arrow streams go ahead of it: 'a' and 'b' are delivered in press order,
// and then the arrow's 15 resumes.
TEST_F(Keyboard, CharacterTypedWhileAnArrowIsHeldArrivesNext) {
    EXPECT_EQ(delivered({press(XK_Left)}), 15);
    EXPECT_EQ(delivered(), 15);
    EXPECT_EQ(delivered({letter_press('a'), letter_release('a'), letter_press('b')}), 'a');
    EXPECT_EQ(delivered(), 'b');
    EXPECT_EQ(delivered(), 15);
}

// Pressed with AltGr, the key delivers '~' (31) and repeats.
TEST_F(Keyboard, ReleaseClearsTheCodeItsPressSetWhateverTheModifiersSayNow) {
    // AltGr with 1 gives "~" (a repeating key); AltGr goes up first, so the
    // key's release would look up "1".
    iteration({press(XK_ISO_Level3_Shift), press(XK_1, '~')});
    // The repeat stops once both keys are up, and after that 'x' is handed over once with nothing
    // following it.
    EXPECT_EQ(take(), 31);
    EXPECT_EQ(delivered(), 31);
    EXPECT_EQ(delivered({release(XK_ISO_Level3_Shift), release(XK_1, '1')}), 0);
    EXPECT_EQ(delivered({letter_press('x')}), 'x');
    EXPECT_EQ(delivered(), 0);

    // A second press of the key without a release replaces the first one's
    // code.
    iteration({press(XK_1, '~'), press(XK_1, '1')});
    EXPECT_EQ(take(), 31);
    EXPECT_EQ(delivered(), '1');
    EXPECT_EQ(delivered({release(XK_1)}), 0);
    EXPECT_EQ(delivered(), 0);
}

// Shift held alone keeps Right streaming and sets shift_latch. Releasing Shift clears the latch
// and forgets Right, so Right delivers again only on a new press event.
TEST_F(Keyboard, ReleasedModifierForgetsEveryKeyStillDown) {
    EXPECT_EQ(delivered({press(XK_Shift_L), press(XK_Right)}), 17);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(delivered(), 17);  // Shift held alone clears nothing
    EXPECT_TRUE(state.keyboard.shift_latch);
    EXPECT_EQ(delivered({release(XK_Shift_L)}), 0);  // Right is physically still down
    EXPECT_FALSE(state.keyboard.shift_latch);
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(delivered({press(XK_Right)}), 17);  // until the server repeats its press
}

// Releasing Control clears ctrl_latch and the key state table. The entry for code 3 reads 0 even
// though 'c' is still down.
TEST_F(Keyboard, CtrlReleaseClearsTablesAndItsLatch) {
    EXPECT_EQ(delivered({press(XK_Control_L), press(XK_c, 3)}), 3);
    EXPECT_TRUE(state.keyboard.ctrl_latch);
    iteration({release(XK_Control_L)});
    EXPECT_FALSE(state.keyboard.ctrl_latch);
    EXPECT_EQ(state.keyboard.key_state_table['\x03'], 0);  // 'c' is still down, but forgotten
}

// After Alt goes up, Control's latch is cleared in the same iteration, because Control is tested
// after Alt. Shift's latch is cleared in the following iteration, once the forgotten Shift is
// tested again.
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

// A set close_request_flag makes the iteration write 6 over the untaken 'b' and reset the flag to
// 0. 'b' is not delivered afterwards.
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

// A ClientMessage event on the input connection also yields 6, and only once.
TEST_F(Keyboard, WindowManagerMessageOnTheInputConnectionBecomesCodeSix) {
    EXPECT_EQ(delivered({InputEvent{ClientMessage}}), 6);
    EXPECT_EQ(delivered(), 0);
}

}  // namespace
