// The two places where the system meets the sound card as a device: opening
// a configured playback stream, and the once-per-run report of the card.
// Both run on the audio thread only.
#pragma once

#include <alsa/asoundlib.h>

// Stream format: interleaved signed 16-bit little-endian stereo at 44100
// frames per second; 4 bytes per frame.
inline constexpr unsigned int playback_rate = 44100;
inline constexpr unsigned int playback_channels = 2;
inline constexpr int frame_bytes = 4;

// One try at the hardware parameters with the given period size: the
// result of snd_pcm_hw_params.
using hw_params_attempt = int (*)(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_uframes_t period);

// The real try: any, access, format, channels, rate near 44100 and period
// near the given size, then snd_pcm_hw_params. Only its result decides.
int apply_hw_params(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_uframes_t period);

// Opens "default", else "plughw:0,0", non-blocking, and configures it with
// period 1024, else 512, else 256, each through `attempt`. Null on failure,
// with nothing left open. Every open here silences the library's own
// messages on standard error.
snd_pcm_t* open_playback_stream_with(hw_params_attempt attempt);

inline snd_pcm_t* open_playback_stream() { return open_playback_stream_with(apply_hw_params); }

// Set by the first report_sound_card of the run, before anything can fail.
extern bool sound_card_reported;
// The card's identifier, cut to at most 62 characters.
extern char sound_card_name[64];

// Copies a card identifier into sound_card_name, cut to 62 characters.
void store_sound_card_name(const char* id);

// Opens the card once per run (blocking, "plughw:0,0" then "default"),
// reads its identifier into sound_card_name and prints it when the log level
// is above 5. Later calls do nothing.
void report_sound_card();
