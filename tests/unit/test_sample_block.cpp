// The audio thread's block fill, driven pass by pass with scripted register
// values and guest clock readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/sample_block.h"

namespace {

constexpr std::uint64_t t0 = 5ull << 32;  // guest clock at the start, 5 s

// The earliest guest clock value after `from` that lies n whole frames
// after it.
constexpr std::uint64_t frame_time(std::uint64_t from, std::uint64_t n) {
    // Rounds n frames up to whole clock ticks, as ceil(n * 2^32 / frames_per_second), with a floor
    // of one tick. So even n = 0 lands one tick after from and counts as a later reading.
    return from + std::max<std::uint64_t>(1, (n * (1ull << 32) + frames_per_second - 1) / frames_per_second);
}

constexpr std::int64_t word(std::int16_t sample) {
    // Places the 16-bit sample in the top 16 bits of the register word, the place the pass reads
    // it from: word(-1) is 0xFFFF000000000000.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint16_t>(sample)) << 48);
}

// Clock readings handed out in order; the last one repeats.
std::vector<std::uint64_t> clock_script;
std::size_t clock_reads;
std::uint64_t scripted_clock() {
    const std::uint64_t value = clock_script.at(std::min(clock_reads, clock_script.size() - 1));
    ++clock_reads;
    return value;
}

class BlockFill : public ::testing::Test {
protected:
    std::unique_ptr<AudioState> owned = std::make_unique<AudioState>();
    AudioState& s = *owned;
    // begin_audio resets the state with t0 as the block start. Tests that loop over cases call it
    // again for each case.
    void SetUp() override { begin_audio(s, t0); }

    // One pass that reads the clock as `now` (and `reread` at a full block).
    SamplePass pass(std::int64_t left, std::int64_t right, std::uint64_t now, std::uint64_t reread = 0) {
        // The pass reads the clock first as now. Only a pass that fills the block reads it a
        // second time, and that reading becomes the new block start.
        clock_script = {now, reread};
        clock_reads = 0;
        return sample_pass(s, left, right, scripted_clock);
    }
    SamplePass pass_at_frame(std::int64_t left, std::int64_t right, std::uint64_t k) {
        // Reads the clock k frames after the current block start, so the pass stores frames up to
        // k.
        return pass(left, right, frame_time(s.block_start, k));
    }
    // Frames from..to of a block all hold (left, right).
    void expect_frames(int block, std::int64_t from, std::int64_t to, std::int16_t left, std::int16_t right) {
        for (std::int64_t i = from; i <= to; ++i) {
            ASSERT_EQ(s.blocks[block][i].left, left) << "frame " << i;
            ASSERT_EQ(s.blocks[block][i].right, right) << "frame " << i;
        }
    }
};

// The sample is bits 63 to 48 taken as int16. Any nonzero bit in either word keeps the pass going,
// even 0x0000FFFFFFFFFFFF, whose sample is 0.
TEST_F(BlockFill, SampleIsTheTopSixteenBitsAndAnyNonzeroByteKeepsTheDeviceActive) {
    struct Case {
        std::int64_t left, right;
        std::int16_t l, r;
    };
    const Case cases[] = {
        {0x7FFF000000000000, 0, 32767, 0},
        {static_cast<std::int64_t>(0x8000000000000000), 0x7FFF000000000000, -32768, 32767},
        {0x0000FFFFFFFFFFFF, 0, 0, 0},  // no sample bits, but active
        {0, 1, 0, 0},
        {0x1234ABCD00000000, static_cast<std::int64_t>(0xFFFF000000000001), 0x1234, -1},
    };
    for (const Case& c : cases) {
        begin_audio(s, t0);
        SCOPED_TRACE(c.left);
        ASSERT_EQ(pass_at_frame(c.left, c.right, 3), SamplePass::go_on);
        EXPECT_EQ(s.position, 3);
        expect_frames(0, 0, 3, c.l, c.r);
    }
}

// From idle (position -1), the first pass fills frames 0 to k with its value. Later, skipped
// frames repeat the last stored frame, and only frame k gets the new registers.
TEST_F(BlockFill, FirstFrameAfterIdleIsHeldUpToKAndLaterGapsHoldTheLastFrame) {
    ASSERT_EQ(pass_at_frame(word(100), word(-100), 4), SamplePass::go_on);
    expect_frames(0, 0, 4, 100, -100);
    ASSERT_EQ(pass_at_frame(word(7), word(8), 9), SamplePass::go_on);
    expect_frames(0, 5, 8, 100, -100);  // the clock stepped past them: the earlier value
    expect_frames(0, 9, 9, 7, 8);
    EXPECT_EQ(s.position, 9);

    // Same frame again: nothing stored, whatever the registers say now.
    ASSERT_EQ(pass_at_frame(word(1), word(1), 9), SamplePass::go_on);
    expect_frames(0, 9, 9, 7, 8);
    ASSERT_EQ(pass_at_frame(word(1), word(2), 10), SamplePass::go_on);
    expect_frames(0, 10, 10, 1, 2);
}

// A clock equal to block_start is no advance, so the pass gives wait_for_clock. Position, block
// start and the next frame all stay unchanged, whether the state is idle or not.
TEST_F(BlockFill, ClockStandingStillWaitsWithoutStoring) {
    for (std::int64_t position : {-1, 0, 50}) {
        begin_audio(s, t0);
        if (position >= 0) {
            ASSERT_EQ(pass_at_frame(word(3), word(3), position), SamplePass::go_on);
        }
        // This sentinel in the next frame shows that nothing was written there.
        s.blocks[0][position + 1] = {-9, -9};
        EXPECT_EQ(pass(word(5), word(5), s.block_start), SamplePass::wait_for_clock) << position;
        EXPECT_EQ(s.position, position);
        EXPECT_EQ(s.block_start, t0);
        EXPECT_EQ(s.blocks[0][position + 1].left, -9);
    }
}

// A reading before block_start moves block_start back to it, and the position is kept. The next
// pass counts from the new start, so position drops to 3. Frames 4 to 100 keep their old samples
// until the fill reaches them again.
TEST_F(BlockFill, ClockSteppingBackMovesBlockStartAndFramesAreOverwrittenFromNearTheStart) {
    ASSERT_EQ(pass_at_frame(word(1), 0, 100), SamplePass::go_on);
    const std::uint64_t back = t0 - 1000;
    ASSERT_EQ(pass(word(2), 0, back), SamplePass::go_on);
    EXPECT_EQ(s.block_start, back);
    EXPECT_EQ(s.position, 100);
    ASSERT_EQ(pass_at_frame(word(3), 0, 3), SamplePass::go_on);
    EXPECT_EQ(s.position, 3);
    expect_frames(0, 3, 3, 3, 0);
    expect_frames(0, 4, 100, 1, 0);  // left from before, until time reaches them again
    ASSERT_EQ(pass_at_frame(word(4), 0, 6), SamplePass::go_on);
    expect_frames(0, 4, 5, 3, 0);
    expect_frames(0, 6, 6, 4, 0);
}

// Jumping to frame 50000, past the end, fills the rest of the block with the previous frame and
// puts only the new sample in the last frame. The pass then returns block_full, and block_start
// becomes the second clock reading. start_next_block moves to block 1 and stores its registers as
// frame 0.
TEST_F(BlockFill, JumpPastTheLastFrameFillsTheRestAndHandsOverWithTheClockReadAgain) {
    ASSERT_EQ(pass_at_frame(word(1), word(2), 10), SamplePass::go_on);
    const std::uint64_t reread = frame_time(t0, 60000) + 77;
    ASSERT_EQ(pass(word(5), word(6), frame_time(t0, 50000), reread), SamplePass::block_full);
    EXPECT_EQ(s.block_start, reread);
    expect_frames(0, 0, last_block_frame - 1, 1, 2);
    expect_frames(0, last_block_frame, last_block_frame, 5, 6);

    start_next_block(s, word(5), word(6));
    EXPECT_EQ(s.current_block, 1);
    EXPECT_EQ(s.position, 0);
    expect_frames(1, 0, 0, 5, 6);
    ASSERT_EQ(pass_at_frame(word(7), word(7), 2), SamplePass::go_on);
    expect_frames(1, 1, 1, 5, 6);
    expect_frames(1, 2, 2, 7, 7);
}

// Reaching exactly last_block_frame already counts as full. From idle, a jump of 2^31 frames fills
// the whole block with the one value.
TEST_F(BlockFill, HandsOverExactlyAtTheLastFrameAndFromIdleInOneStep) {
    ASSERT_EQ(pass_at_frame(word(1), 0, 20478), SamplePass::go_on);
    EXPECT_EQ(pass_at_frame(word(2), 0, last_block_frame), SamplePass::block_full);
    expect_frames(0, last_block_frame, last_block_frame, 2, 0);

    begin_audio(s, t0);
    EXPECT_EQ(pass_at_frame(word(3), 0, 1ull << 31), SamplePass::block_full);
    expect_frames(0, 0, last_block_frame, 3, 0);
}

// The zeros don't idle because position is above 0, so the block is completed. After
// start_next_block the position is 0, and a silent pass there goes idle, moving block_start to its
// clock reading.
TEST_F(BlockFill, SingleWriteThenZerosMakesOneWholeBlockAndThenIdle) {
    ASSERT_EQ(pass_at_frame(word(1000), word(-1000), 1), SamplePass::go_on);
    ASSERT_EQ(pass_at_frame(0, 0, 4), SamplePass::go_on);  // zeros read at frame 4: still active
    ASSERT_EQ(pass_at_frame(0, 0, 12000), SamplePass::go_on);
    ASSERT_EQ(pass_at_frame(0, 0, last_block_frame), SamplePass::block_full);
    expect_frames(0, 0, 3, 1000, -1000);
    expect_frames(0, 4, last_block_frame, 0, 0);
    start_next_block(s, 0, 0);

    const std::uint64_t later = frame_time(s.block_start, 3);
    EXPECT_EQ(pass(0, 0, later), SamplePass::idle);
    EXPECT_EQ(s.position, -1);
    EXPECT_EQ(s.block_start, later);
}

// Going idle needs silent registers and a position of 0 or -1. At position 1 or more, or with a
// nonzero low byte at position 0, the pass stores and returns go_on.
TEST_F(BlockFill, GoesIdleOnlyWithSilentRegistersAtPositionZeroOrBelow) {
    struct Case {
        std::int64_t position;  // -1: idle; else the frame stored last
        std::int64_t left;
        SamplePass result;
    };
    const Case cases[] = {
        {-1, 0, SamplePass::idle},
        {0, 0, SamplePass::idle},
        {1, 0, SamplePass::go_on},
        {500, 0, SamplePass::go_on},
        {0, 0x0000000000000100, SamplePass::go_on},
    };
    for (const Case& c : cases) {
        begin_audio(s, t0);
        if (c.position >= 0) {
            ASSERT_EQ(pass_at_frame(word(9), 0, c.position), SamplePass::go_on);
        }
        EXPECT_EQ(pass_at_frame(c.left, 0, c.position + 2), c.result) << c.position << " " << c.left;
        if (c.result == SamplePass::idle) {
            EXPECT_EQ(s.position, -1);
        } else {
            EXPECT_EQ(s.position, c.position + 2);
        }
    }
}

// After block 0 is handed over and the pass goes idle, the restart writes into block 1, so block 0
// keeps its frames. From then on, full blocks alternate between 0 and 1.
TEST_F(BlockFill, RestartAfterIdleNeverWritesTheBlockHandedOverLast) {
    ASSERT_EQ(pass_at_frame(word(1), 0, last_block_frame), SamplePass::block_full);
    start_next_block(s, 0, 0);  // block 0 is now on voice 1
    ASSERT_EQ(pass(0, 0, s.block_start + 1), SamplePass::idle);
    ASSERT_EQ(pass_at_frame(word(2), 0, 100), SamplePass::go_on);
    EXPECT_EQ(s.current_block, 1);
    expect_frames(0, 0, last_block_frame, 1, 0);
    expect_frames(1, 0, 100, 2, 0);

    // Continuous sound alternates from there.
    ASSERT_EQ(pass_at_frame(word(2), 0, last_block_frame), SamplePass::block_full);
    start_next_block(s, word(2), 0);
    EXPECT_EQ(s.current_block, 0);
}

}  // namespace
