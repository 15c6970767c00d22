// Going idle keeps the block being filled rather than going back to block 0:
// the block handed over last may still be playing on voice 1, and the one
// being filled never is, so a restart within a block's length of sound never
// writes into the playing block, and continuous sound still alternates.
#include "audio/sample_block.h"

#include <algorithm>
#include <bit>

static_assert(std::endian::native == std::endian::little, "frames are stored in the stream's byte order");

namespace {

StereoFrame frame_of(std::int64_t left, std::int64_t right) { return {register_sample(left), register_sample(right)}; }

void hold(StereoFrame* block, std::int64_t from, std::int64_t to, StereoFrame value) {
    for (std::int64_t i = from; i <= to; ++i) block[i] = value;
}

}  // namespace

void begin_audio(AudioState& state, std::uint64_t clock) {
    state.block_start = clock;
    state.position = -1;
    state.current_block = 0;
}

SamplePass sample_pass(AudioState& state, std::int64_t left, std::int64_t right, clock_reader read_clock) {
    if (left == 0 && right == 0 && state.position <= 0) {
        state.block_start = read_clock();
        state.position = -1;
        return SamplePass::idle;
    }
    const std::uint64_t now = read_clock();
    if (now == state.block_start) return SamplePass::wait_for_clock;
    if (now < state.block_start) {
        state.block_start = now;
        return SamplePass::go_on;
    }
    // Whole frames of guest time since block start, 0 to 2^32 - 1.
    const auto k = static_cast<std::int64_t>(((now - state.block_start) * frames_per_second) >> 32);
    if (k == state.position) return SamplePass::go_on;

    const StereoFrame value = frame_of(left, right);
    StereoFrame* block = state.blocks[state.current_block];
    const std::int64_t hold_end = std::min(k - 1, last_block_frame);
    if (state.position == -1) {
        block[0] = value;
        hold(block, 1, hold_end, value);
    } else {
        hold(block, state.position + 1, hold_end, block[state.position]);
    }
    if (k < last_block_frame) {
        block[k] = value;
        state.position = k;
        return SamplePass::go_on;
    }
    state.block_start = read_clock();
    block[last_block_frame] = value;
    return SamplePass::block_full;
}

void start_next_block(AudioState& state, std::int64_t left, std::int64_t right) {
    state.current_block = 1 - state.current_block;
    state.position = 0;
    state.blocks[state.current_block][0] = frame_of(left, right);
}
