// What the audio thread decides on each pass, apart from sleeping and
// playing: it samples the left and right registers against the guest clock
// at 44100 frames per second of guest time into blocks of 20480 frames,
// holding each value until the next clock step (zero-order hold).
#pragma once

#include <cstdint>

inline constexpr std::int64_t block_frames = 20480;
inline constexpr std::int64_t last_block_frame = block_frames - 1;
inline constexpr std::int32_t block_bytes = block_frames * 4;
inline constexpr std::uint64_t frames_per_second = 44100;

// One frame as the stream takes it: left then right, little-endian.
struct StereoFrame {
    std::int16_t left;
    std::int16_t right;
};

struct AudioState {
    std::uint64_t block_start;  // guest clock at frame 0 of the current block
    std::int64_t position;      // last frame stored in the current block; -1 idle
    int current_block;          // 0 or 1
    StereoFrame blocks[2][block_frames];
};

// The 16-bit sample in bits 63..48 of a sample register.
inline std::int16_t register_sample(std::int64_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint64_t>(value) >> 48);
}

// Reads the guest clock (32.32 seconds).
using clock_reader = std::uint64_t (*)();

// Idle from the given clock reading on, with block 0 to fill first.
void begin_audio(AudioState& state, std::uint64_t clock);

enum class SamplePass {
    go_on,           // begin the next pass at once
    wait_for_clock,  // the clock has not moved since block start: sleep 12 µs
    idle,            // registers silent at a block's start: now idle, sleep 600 µs
    block_full,      // the current block is complete: play it, then start_next_block
};

// One pass over the registers' values `left` and `right`. Reads the clock
// once, and once more when the block fills (the next block's start).
SamplePass sample_pass(AudioState& state, std::int64_t left, std::int64_t right, clock_reader read_clock);

// After a full block has been handed over: fill the other block, with the
// pass's values as its frame 0.
void start_next_block(AudioState& state, std::int64_t left, std::int64_t right);
