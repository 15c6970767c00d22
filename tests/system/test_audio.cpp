// Sound as a user hears it: a guest that writes a square wave into the
// sample registers, paced by the guest clock, is played in whole blocks on
// ALSA's "default" device (a file device here), with the wave's values and
// period; without any device, and with silent registers, the run goes on.
// Failed device opens leave standard error to the program's own messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/guest_program.h"
#include "tests/support/alsa_sink.h"
#include "tests/support/deliverables.h"
#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/guest_map.h"
#include "tests/support/polling.h"

namespace system_test {
namespace {

using Ref = GuestProgram::Ref;

Ref at(std::uint64_t address) { return GuestProgram::at(static_cast<std::int64_t>(address)); }

// All that standard error may hold: the run has no X display.
constexpr char no_display_message[] = "X11 kapcsolathiba.\n";

constexpr std::size_t block_frames = 20480;
constexpr std::int16_t high = 4096;
constexpr std::int16_t right_level = 1000;
// Half a period: 2205 frames, 50 ms of guest time (2^32 / 20 clock units).
constexpr std::int64_t half_period_frames = 2205;
constexpr std::int64_t half_period_clock = ((std::int64_t{1} << 32) + 10) / 20;

constexpr std::int64_t sample_word(std::int16_t sample) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint16_t>(sample)) << 48);
}

constexpr std::uint64_t variables = 0x100000;
constexpr std::uint64_t counter_word = 0x180000;  // counts the guest's loops

// The guest flips the left sample between +high and -high each half period
// of guest time (next switch = last switch + half period, so the period does
// not drift), keeps the right sample at right_level, and counts its loops.
GuestProgram square_wave(bool sound) {
    GuestProgram g;
    const Ref next = at(variables), t = at(variables + 8), d = at(variables + 16), e = at(variables + 24),
              scratch = at(variables + 32);
    const Ref left = at(guest_map::left_sample_word), clock = at(guest_map::guest_clock_word);
    const Ref counter = at(counter_word);
    if (sound) {
        g.set(at(guest_map::right_sample_word), sample_word(right_level));
        g.set(left, sample_word(high));
    }
    g.copy(clock, next, scratch);
    g.add(g.constant(half_period_clock), next, scratch);
    const Ref loop = g.bound(), flip = g.label();
    g.subleq(g.constant(-1), counter);
    g.copy(next, t, scratch);
    g.subleq(clock, t, flip);  // t = next - clock <= 0: time to flip
    g.jump(loop);
    g.bind(flip);
    g.add(g.constant(half_period_clock), next, scratch);
    if (sound) {
        // left -= 2 × left, one store, so no other value is ever seen there.
        g.clear(d);
        g.subleq(left, d);
        g.subleq(left, d);
        g.clear(e);
        g.subleq(d, e);
        g.subleq(e, left);
    }
    g.jump(loop);
    g.finish();
    return g;
}

class Audio : public testing::TestWithParam<Deliverable> {};

TEST_P(Audio, SquareWaveIsPlayedWithItsValuesAndPeriod) {
    // Under AddressSanitizer, setting up and closing the file device's stream
    // (whose default buffer is very large) takes seconds each, so whole
    // blocks arrive too slowly to be waited for: the release trees play it.
    if (sanitized_tree()) GTEST_SKIP() << "stream set-up under a sanitizer outlasts the blocks";
    EngineTree tree(GetParam());
    tree.write_boot_image(square_wave(true));
    AlsaSink sink;
    LaunchOptions options;
    options.home = sink.home();
    EngineProcess engine(tree, options);

    std::vector<StereoFrame> frames;
    ASSERT_TRUE(poll_until(
        [&] {
            frames = sink.frames();
            return frames.size() >= 3 * block_frames;
        },
        startup_deadline + 2 * action_deadline, 100ms))
        << frames.size() << " frames played";
    ASSERT_EQ(frames.size() % block_frames, 0u) << "whole blocks only";
    // The sound card report's open of "plughw:0,0" failed on the way (there
    // is no card 0), and the library kept quiet about it.
    EXPECT_EQ(engine.errors(), no_display_message);

    // The first frame that has both registers written, then only the wave.
    std::size_t first = 0;
    while (first < frames.size() && (frames[first].left == 0 || frames[first].right == 0)) ++first;
    ASSERT_LT(first, block_frames);
    for (std::size_t i = first; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].left == high || frames[i].left == -high) << "frame " << i << ": " << frames[i].left;
        ASSERT_EQ(frames[i].right, right_level) << "frame " << i;
    }


    // A switch is heard a little late at times: the guest sees the clock only
    // between its bursts, the clock stands still while core 0 is held up by
    // the loaded machine, and the audio thread samples only at the clock's
    // steps. So each gap between switches is a whole number of half periods
    // give or take that lateness (a held-up thread may miss two switches in a
    // row), and their median per half period is the wave's. Gaps are taken
    // inside a block: each block starts at a fresh clock reading.
    std::vector<double> per_half;
    std::int64_t switches = 0;
    for (std::size_t block = 0; block < frames.size() / block_frames; ++block) {
        std::vector<std::int64_t> at;
        for (std::size_t i = std::max(first, block * block_frames) + 1; i < (block + 1) * block_frames; ++i)
            if (frames[i].left != frames[i - 1].left) at.push_back(static_cast<std::int64_t>(i));
        switches += static_cast<std::int64_t>(at.size());
        for (std::size_t i = 1; i < at.size(); ++i) {
            const double gap = static_cast<double>(at[i] - at[i - 1]);
            per_half.push_back(gap / std::max(1.0, std::round(gap / half_period_frames)));
        }
    }
    // The count rules out a whole multiple of the half period.
    const auto expected = static_cast<std::int64_t>(frames.size() - first) / half_period_frames;
    EXPECT_GE(switches, expected * 3 / 5);
    EXPECT_LE(switches, expected + 3);
    ASSERT_GE(per_half.size(), 10u);
    std::ranges::nth_element(per_half, per_half.begin() + static_cast<std::ptrdiff_t>(per_half.size() / 2));
    EXPECT_NEAR(per_half[per_half.size() / 2], half_period_frames, half_period_frames / 20.0)
        << switches << " switches";
}

TEST_P(Audio, WithoutDeviceOrWithSilentRegistersTheRunGoesOn) {
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "no device" : "silent registers");
        EngineTree tree(GetParam());
        tree.write_boot_image(square_wave(sound));
        AlsaSink sink;
        TempDir empty_home("no-sound");
        LaunchOptions options;
        options.home = sound ? empty_home.path() : sink.home();
        EngineProcess engine(tree, options);
        const RemoteGuestMemory& memory = engine.guest_memory();

        // Past the first block's hand-over (about 0.46 s of guest time), the
        // guest still runs and nothing has been played.
        ASSERT_TRUE(poll_until([&] { return memory.word(guest_map::guest_clock_word) > (std::int64_t{3} << 32) / 2; },
                               action_deadline));
        const std::int64_t count = memory.word(counter_word);
        ASSERT_TRUE(poll_until([&] { return memory.word(counter_word) > count; }, action_deadline));
        EXPECT_TRUE(engine.running());
        EXPECT_FALSE(std::filesystem::exists(sink.output_file())) << "a device was opened";
        EXPECT_EQ(engine.errors(), no_display_message) << "the library's messages reached standard error";
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, Audio, testing::ValuesIn(all_deliverables()), DeliverableName());

}  // namespace
}  // namespace system_test
