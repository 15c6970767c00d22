/*
 * Runs the audio thread's endless loop: each pass reads the guest's left and right sample words
 * and lets sample_pass decide what to do, sleeping briefly when the guest clock has not moved or
 * the registers are silent. On a full block it plays that block on voice 1, then fills the other
 * block, starting from the same pass's values.
 */
#include "audio/audio_thread.h"

#include <unistd.h>

#include "audio/playback_device.h"
#include "audio/voice.h"
#include "core/guest_memory.h"
#include "core/host_clock.h"
#include "core/memory_map.h"

bool audio_enabled = true;

namespace {

constexpr useconds_t clock_wait_us = 12;
constexpr useconds_t idle_sleep_us = 600;
constexpr unsigned guest_voice = 1;

// Both blocks live for the whole run; nothing is allocated per block.
AudioState audio_state;

std::uint64_t read_guest_clock() { return static_cast<std::uint64_t>(load_shared_word(guest_clock_word)); }

}  // namespace

void hand_over_block(const StereoFrame* block) {
    if (!audio_enabled) return;
    report_sound_card();
    if (voices[guest_voice].busy) stop_voice(guest_voice);
    // Only -1 turns audio off for the rest of the run. A 0 leaves it on, so the next full block
    // tries again.
    if (start_voice(block, block_bytes, false, guest_voice) == -1) audio_enabled = false;
}

void* audio_thread(void*) {
    host_clock_seconds();  // fixes the clock base if no thread has yet
    begin_audio(audio_state, read_guest_clock());
    for (;;) {
        const std::int64_t left = read_guest_word(left_sample_word);
        const std::int64_t right = read_guest_word(right_sample_word);
        switch (sample_pass(audio_state, left, right, read_guest_clock)) {
            case SamplePass::go_on:
                break;
            case SamplePass::wait_for_clock:
                usleep(clock_wait_us);
                break;
            case SamplePass::idle:
                usleep(idle_sleep_us);
                break;
            case SamplePass::block_full:
                // Handing over comes first. start_next_block then switches to the other block, so
                // the block now playing is never written.
                hand_over_block(audio_state.blocks[audio_state.current_block]);
                start_next_block(audio_state, left, right);
                break;
        }
    }
}
