// Voices: 64 slots, each a playback stream of its own fed from a block of
// frames by a worker thread of its own. No mixing: the system plays one
// voice at a time (slot 1, from the audio thread).
#pragma once

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

inline constexpr int voice_count = 64;

struct VoiceSlot {
    bool busy;
    snd_pcm_t* stream;
    const std::uint8_t* data;  // owned by the caller, unchanged while busy
    std::int32_t length;       // bytes, a whole number of frames
    bool repeat;
    std::atomic<bool> stop_request;
    std::atomic<std::uint32_t> rounds;  // times the whole block has gone to the stream
    pthread_t worker;
};

extern VoiceSlot voices[voice_count];

// Set by the first successful start_voice of the run, never cleared.
extern bool stream_started;

// Starts playing `length` bytes from `data` on the voice (engine64 always
// plays fixed_voice_bytes and refuses only null data and a voice above 63).
// 1: playing. 0: refused (null data, length 0, voice above 63; nothing
// changes), or no stream/worker now although one started earlier in the run.
// -1: the stream failed to open and none has ever started in this run.
// The caller stops a busy voice before starting it again.
int start_voice(const void* data, std::int32_t length, bool repeat, unsigned voice);

// Ends a busy voice: asks its worker to stop, joins it, closes the stream
// (discarding what it still holds) and clears the slot.
void stop_voice(unsigned voice);

// Body of a voice's worker thread; its argument is the slot number.
void* voice_worker(void* voice);
