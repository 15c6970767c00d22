/*
 * Tests the mouse side of the input loop. Positions go to mouse_x_word and mouse_y_word as signed
 * 32.32 fixed-point fractions of the window size. Buttons go to 0/1 words, and the wheel to a
 * counter word that wraps. to_fixed_32_32 is checked alone, then the InputLoop fixture runs
 * iterations with scripted X events and reads the guest memory words.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "input/mouse_state.h"
#include "tests/unit/input_loop.h"

namespace {

// The upper 32 bits hold the integer part and the lower 32 bits the fraction, as one
// two's-complement word: 0.5 is 0x80000000 and -1 is 0xFFFFFFFF00000000. Because of truncation
// toward zero, -1/640 is the exact negation of 0x666666.
TEST(MouseFixedPoint, SignedThirtyTwoThirtyTwoTruncatedTowardZero) {
    struct Case {
        float value;
        std::uint64_t word;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.5f, 0x0000000080000000},
        {1.0f, 0x0000000100000000},
        {-1.0f, 0xFFFFFFFF00000000},
        {1.0f / 640.0f, 0x0000000000666666},  // 0.0015625000232830644 in single precision
        {-10.0f / 1024.0f, 0xFFFFFFFFFD800000},
        {-1.0f / 640.0f, 0xFFFFFFFFFF99999A},  // truncated toward zero, not down
        {1.5f, 0x0000000180000000},
        {-32768.0f, 0xFFFF800000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::uint64_t>(to_fixed_32_32(c.value)), c.word) << c.value;
}

using Mouse = InputLoop;

// Before any motion, the first iteration writes -1.0 to both position words and 0 to the left
// button word, and leaves the wheel word alone. Later iterations without events leave the position
// untouched.
TEST_F(Mouse, FirstIterationPublishesMinusOneAndNothingElseWithoutEvents) {
    memory.set_word(wheel_word, 42);
    memory.set_word(left_button_word, 7);
    iteration();
    EXPECT_EQ(static_cast<std::uint64_t>(memory.word(mouse_x_word)), 0xFFFFFFFF00000000);
    EXPECT_EQ(static_cast<std::uint64_t>(memory.word(mouse_y_word)), 0xFFFFFFFF00000000);
    EXPECT_EQ(memory.word(left_button_word), 0);
    EXPECT_EQ(memory.word(wheel_word), 42);
    memory.set_word(mouse_x_word, 0);
    memory.set_word(mouse_y_word, 0);
    iteration();
    EXPECT_EQ(memory.word(mouse_x_word), 0);  // published once only
    EXPECT_EQ(memory.word(mouse_y_word), 0);
}

// Here 512 and 256 give 0.5 in both words. The same position again writes nothing, while a change
// of either coordinate rewrites both words.
TEST_F(Mouse, PositionIsTheFractionOfTheWindowPublishedOnlyOnChange) {
    iteration();
    iteration({motion(100, 100), motion(512, 256)});  // only the last motion counts
    EXPECT_EQ(memory.word(mouse_x_word), 0x80000000);
    EXPECT_EQ(memory.word(mouse_y_word), 0x80000000);
    memory.set_word(mouse_x_word, 0);  // a guest that takes the position
    memory.set_word(mouse_y_word, 0);
    iteration({motion(512, 256)});
    EXPECT_EQ(memory.word(mouse_x_word), 0);
    EXPECT_EQ(memory.word(mouse_y_word), 0);
    iteration({motion(512, 128)});  // a change of y alone writes both words
    EXPECT_EQ(memory.word(mouse_x_word), 0x80000000);
    EXPECT_EQ(memory.word(mouse_y_word), 0x40000000);
}

// A new window_width only takes effect with the next motion. 2/1280 equals 1/640, so the guest's
// word stays as it was, and 640/1280 gives 0.5.
TEST_F(Mouse, ResizedWindowChangesTheFractionFromTheNextMotionOn) {
    window_width = 640;
    iteration({motion(1, 0)});
    EXPECT_EQ(memory.word(mouse_x_word), 0x666666);
    window_width = 1280;
    iteration();
    EXPECT_EQ(memory.word(mouse_x_word), 0x666666);
    iteration({motion(2, 0)});
    EXPECT_EQ(memory.word(mouse_x_word), 0x666666);  // same fraction: nothing new to write
    iteration({motion(640, 0)});
    EXPECT_EQ(memory.word(mouse_x_word), 0x80000000);
}

// -10 over the width of 1024 gives -0.009765625, which is 0xFFFFFFFFFD800000.
TEST_F(Mouse, DragOutsideTheWindowGivesNegativeFractions) {
    iteration({button(ButtonPress, 1)});
    iteration({motion(-10, 600)});
    EXPECT_EQ(static_cast<std::uint64_t>(memory.word(mouse_x_word)), 0xFFFFFFFFFD800000);
    EXPECT_EQ(memory.word(mouse_y_word), 0x12C000000);  // 600 / 512 = 1.171875
}

// A press and release in one poll still show the button as 1 for that iteration, then 0. While a
// button is held, its word is rewritten with 1 every iteration even after the guest clears it.
TEST_F(Mouse, ClickInOnePollIsSeenForOneIteration) {
    iteration({button(ButtonPress, 1), button(ButtonRelease, 1)});
    EXPECT_EQ(memory.word(left_button_word), 1);
    EXPECT_EQ(memory.word(right_button_word), 0);
    iteration();
    EXPECT_EQ(memory.word(left_button_word), 0);
    iteration({button(ButtonPress, 3)});
    EXPECT_EQ(memory.word(right_button_word), 1);
    memory.set_word(right_button_word, 0);
    iteration();
    EXPECT_EQ(memory.word(right_button_word), 1);  // rewritten every iteration while down
    iteration({button(ButtonRelease, 3)});
    EXPECT_EQ(memory.word(right_button_word), 0);
}

// A press of any button ends the poll, even button 2, which sets no word here. The motion and the
// letter stay queued as 2 events and are handled by the next iteration.
TEST_F(Mouse, ButtonPressEndsThePollWhateverTheButton) {
    iteration({button(ButtonPress, 2), motion(512, 256), letter_press('a')});
    EXPECT_EQ(memory.word(left_button_word), 0);
    EXPECT_EQ(memory.word(right_button_word), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(memory.word(mouse_x_word)), 0xFFFFFFFF00000000);
    EXPECT_EQ(key_register(), 0);
    EXPECT_EQ(queue.size(), 2u);
    iteration();
    EXPECT_EQ(memory.word(mouse_x_word), 0x80000000);
    EXPECT_EQ(key_register(), 'a');
}

// Only one wheel press is handled per iteration: button 4 steps the word down by 1 and button 5 up
// by 1. The first poll ends at its first press, giving -1. The next iteration handles the release
// and the second press, giving -2. The last release changes nothing. Button 5 leaves the left
// button word at 0.
TEST_F(Mouse, WheelTakesOneStepPerIteration) {
    iteration({button(ButtonPress, 4), button(ButtonRelease, 4), button(ButtonPress, 4), button(ButtonRelease, 4)});
    EXPECT_EQ(memory.word(wheel_word), -1);
    iteration();
    EXPECT_EQ(memory.word(wheel_word), -2);
    iteration();
    EXPECT_EQ(memory.word(wheel_word), -2);
    iteration({button(ButtonPress, 5)});
    EXPECT_EQ(memory.word(wheel_word), -1);
    EXPECT_EQ(memory.word(left_button_word), 0);
}

// The step is done in wrapping 64-bit arithmetic: min minus 1 gives max, and max plus 1 gives min
// again.
TEST_F(Mouse, WheelWordWrapsLikeTheGuestsArithmetic) {
    memory.set_word(wheel_word, std::numeric_limits<std::int64_t>::min());
    iteration({button(ButtonPress, 4)});
    EXPECT_EQ(memory.word(wheel_word), std::numeric_limits<std::int64_t>::max());
    iteration({button(ButtonPress, 5)});
    EXPECT_EQ(memory.word(wheel_word), std::numeric_limits<std::int64_t>::min());
}

// Setting byte 7 of any one of mouse_x_word, mouse_y_word or mouse_wait_word alone makes the
// position count as untaken.
TEST_F(Mouse, PositionWaitLooksAtBothPositionWordsAndTheWordAfterThem) {
    EXPECT_FALSE(mouse_position_untaken());
    for (guest_addr word : {mouse_x_word, mouse_y_word, mouse_wait_word}) {
        memory.bytes[word + 7] = 1;
        EXPECT_TRUE(mouse_position_untaken()) << std::hex << word;
        memory.bytes[word + 7] = 0;
    }
}

}  // namespace
