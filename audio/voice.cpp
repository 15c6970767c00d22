// The worker writes to a non-blocking stream and paces itself with 1 ms
// sleeps chosen by how much is left; a failed write is retried once after
// snd_pcm_prepare (an underrun or a full buffer), and a stream that keeps
// failing just makes no progress until the voice is stopped.
#include "audio/voice.h"

#include <unistd.h>

#include <cstdint>

#include "audio/playback_device.h"
#include "core/build_config.h"

VoiceSlot voices[voice_count];
bool stream_started;

namespace {

constexpr useconds_t pause_sleep_us = 1000;
constexpr std::int32_t long_pause_above = 2000;   // bytes left: six sleeps
constexpr std::int32_t short_pause_above = 1000;  // bytes left: one sleep
constexpr int long_pause_sleeps = 6;

bool stop_requested(const VoiceSlot& slot) { return slot.stop_request.load(std::memory_order_acquire); }

// One write of everything left; the number of bytes the stream took.
std::int32_t write_rest(const VoiceSlot& slot, std::int32_t offset, std::int32_t remaining) {
    const snd_pcm_uframes_t frames = static_cast<snd_pcm_uframes_t>(remaining / frame_bytes);
    snd_pcm_sframes_t written = snd_pcm_writei(slot.stream, slot.data + offset, frames);
    if (written < 0) {
        snd_pcm_prepare(slot.stream);
        written = snd_pcm_writei(slot.stream, slot.data + offset, frames);
    }
    return written < 0 ? 0 : static_cast<std::int32_t>(written) * frame_bytes;
}

}  // namespace

int start_voice(const void* data, std::int32_t length, bool repeat, unsigned voice) {
    if constexpr (fixed_voice_bytes != 0) length = fixed_voice_bytes;
    if (!data || length == 0 || voice >= voice_count) return 0;
    VoiceSlot& slot = voices[voice];
    slot.busy = true;
    snd_pcm_t* stream = open_playback_stream();
    if (!stream) {
        slot.busy = false;
        return stream_started ? 0 : -1;
    }
    slot.stream = stream;
    slot.data = static_cast<const std::uint8_t*>(data);
    slot.length = length;
    slot.repeat = repeat;
    slot.rounds.store(0, std::memory_order_relaxed);
    // Without a worker nothing would ever play the block or end the voice:
    // undo the start and let the caller try again with the next block.
    if (pthread_create(&slot.worker, nullptr, voice_worker, reinterpret_cast<void*>(std::uintptr_t{voice})) != 0) {
        snd_pcm_close(stream);
        slot.stream = nullptr;
        slot.data = nullptr;
        slot.busy = false;
        return 0;
    }
    stream_started = true;
    return 1;
}

void stop_voice(unsigned voice) {
    VoiceSlot& slot = voices[voice];
    slot.stop_request.store(true, std::memory_order_release);
    pthread_join(slot.worker, nullptr);
    snd_pcm_close(slot.stream);
    slot.stream = nullptr;
    slot.worker = pthread_t{};
    slot.data = nullptr;
    slot.stop_request.store(false, std::memory_order_release);
    slot.busy = false;
}

void* voice_worker(void* voice) {
    VoiceSlot& slot = voices[reinterpret_cast<std::uintptr_t>(voice)];
    std::int32_t remaining = slot.length;
    std::int32_t offset = 0;
    if (stop_requested(slot)) return nullptr;
    bool check_stop = true;  // false when a long pause has just checked it
    for (;;) {
        if (check_stop && stop_requested(slot)) {
            snd_pcm_drop(slot.stream);
            return nullptr;
        }
        check_stop = true;
        if (remaining <= 0) {
            // Without repeat the stream plays out what it holds until closed.
            if (!slot.repeat) return nullptr;
            remaining = slot.length;
            offset = 0;
        }
        const std::int32_t taken = write_rest(slot, offset, remaining);
        remaining -= taken;
        offset += taken;
        if (remaining <= 0) slot.rounds.fetch_add(1, std::memory_order_release);
        if (remaining > long_pause_above) {
            for (int sleep = 1; sleep < long_pause_sleeps; ++sleep) {
                usleep(pause_sleep_us);
                if (stop_requested(slot)) return nullptr;
            }
            usleep(pause_sleep_us);
            if (stop_requested(slot)) {
                snd_pcm_drop(slot.stream);
                return nullptr;
            }
            check_stop = false;
        } else if (remaining > short_pause_above) {
            usleep(pause_sleep_us);
            if (stop_requested(slot)) return nullptr;
        }
    }
}
