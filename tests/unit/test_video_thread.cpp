/*
 * Tests the video thread's per-tick redraw decision, its copy of guest framebuffer pixels into a
 * packed frame, the packed frame's growth, and the window-size check. Each test gets a fresh
 * GuestBuffer as the process-wide guest memory; TearDown puts back the previous pointer and the
 * framebuffer size, and frees whatever the packed frame holds. A tick redraws on the first call,
 * when any byte of the frame word changes, and after forced_redraw_ticks quiet ticks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/build_config.h"
#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "tests/support/guest_buffer.h"
#include "video/frame_refresh.h"
#include "video/framebuffer_size.h"

namespace {

// The video thread's view of a fresh guest memory, as at start-up.
class VideoTick : public ::testing::Test {
protected:
    GuestBuffer memory;
    // Initialised when the fixture is built, before SetUp replaces guest_memory, so TearDown can
    // restore the earlier pointer.
    std::uint8_t* saved = guest_memory;
    RefreshState state;
    PackedFrame packed;
    void SetUp() override { guest_memory = memory.bytes; }
    void TearDown() override {
        guest_memory = saved;
        // Freeing a null pointer is a no-op, so tests that never allocated a frame are covered
        // too.
        std::free(packed.bytes);
        framebuffer_width = default_framebuffer_width;
        framebuffer_height = default_framebuffer_height;
    }
    bool tick() { return refresh_packed_frame(state, packed, 4, 4); }
};

TEST_F(VideoTick, RedrawsOnFirstTickOnFrameWordChangeAndWhenQuietTooLong) {
    EXPECT_TRUE(tick());
    EXPECT_FALSE(tick());
    memory.bytes[frame_word + 7] = 1;  // only the last byte
    EXPECT_TRUE(tick());
    // Counting restarts at each redraw: exactly forced_redraw_ticks ticks return false, and the
    // next one redraws.
    for (int quiet = 1; quiet <= forced_redraw_ticks; ++quiet) ASSERT_FALSE(tick()) << quiet;
    EXPECT_TRUE(tick());
    EXPECT_FALSE(tick());
}

TEST_F(VideoTick, AllOnesInTheFrameWordWaitsForTheForcedRedraw) {
    // Unlike the zero word of the first test, an all-ones word gives no redraw on the first tick.
    // Only the quiet-tick limit brings one.
    memory.set_word(frame_word, -1);
    for (int quiet = 1; quiet <= forced_redraw_ticks; ++quiet) ASSERT_FALSE(tick()) << quiet;
    EXPECT_TRUE(tick());
}

TEST_F(VideoTick, CopyTakesRedGreenBlueOfEachPixel) {
    // There are 3 x 2 pixels at 4 bytes each, filled with 1..24. The packed copy keeps the first
    // three bytes of each pixel and drops every fourth byte, giving 18 bytes.
    for (int i = 0; i < 4 * 6; ++i) memory.bytes[framebuffer_address + i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(refresh_packed_frame(state, packed, 3, 2));
    const std::vector<std::uint8_t> expected = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23};
    EXPECT_EQ(std::vector<std::uint8_t>(packed.bytes, packed.bytes + 18), expected);
}

TEST_F(VideoTick, PackedFrameGrowsButNeverShrinks) {
    ASSERT_TRUE(ensure_packed_frame(packed, 4, 4));
    // 4 x 4 pixels at 4 bytes each give 64 bytes; 8 x 8 gives 256.
    EXPECT_EQ(packed.capacity, 64);
    std::uint8_t* kept = packed.bytes;
    ASSERT_TRUE(ensure_packed_frame(packed, 2, 2));
    EXPECT_EQ(packed.capacity, 64);
    EXPECT_EQ(packed.bytes, kept);
    ASSERT_TRUE(ensure_packed_frame(packed, 8, 8));
    EXPECT_EQ(packed.capacity, 256);
}

TEST_F(VideoTick, PackedFrameThatCannotBeHadSkipsTheRedrawUntilItCan) {
    ASSERT_TRUE(ensure_packed_frame(packed, 4, 4));
    std::uint8_t* kept = packed.bytes;
    // A failed allocation leaves the 64-byte buffer and its capacity as they were. It also does
    // not count as the first redraw.
    EXPECT_FALSE(refresh_packed_frame(state, packed, 30000, 30000));  // more than the capacity counts
    EXPECT_EQ(packed.bytes, kept);
    EXPECT_EQ(packed.capacity, 64);
    EXPECT_TRUE(tick());  // the first redraw is still owed
}

TEST_F(VideoTick, AcceptsOnlySizesAboveSixteenThatFitGuestMemory) {
    struct Case {
        WindowSize measured;
        bool taken;
    };
    // Both sides must be at least 17 and at most 8192. A rejected size changes neither the
    // framebuffer globals nor the screen words in guest memory.
    const Case cases[] = {
        {{16, 17}, false}, {{17, 16}, false}, {{0, 0}, false},      {{17, 17}, true},
        {{8192, 8192}, true}, {{8193, 8192}, false}, {{65535, 65535}, false}, {{800, 600}, true},
    };
    for (const Case& c : cases) {
        // These are reset for every case, because an accepted case overwrites both the globals and
        // the guest words.
        framebuffer_width = 100;
        framebuffer_height = 50;
        memory.set_word(screen_width_word, -5);
        memory.set_word(screen_height_word, -6);
        EXPECT_EQ(accept_window_size(c.measured), c.taken) << c.measured.width << "x" << c.measured.height;
        const WindowSize shown = c.taken ? c.measured : WindowSize{100, 50};
        const WindowSize published = c.taken ? c.measured : WindowSize{-5, -6};
        EXPECT_EQ(framebuffer_width, shown.width);
        EXPECT_EQ(framebuffer_height, shown.height);
        EXPECT_EQ(memory.word(screen_width_word), published.width);
        EXPECT_EQ(memory.word(screen_height_word), published.height);
    }
}

}  // namespace
