/*
 * Opens and configures playback streams, and reports the sound card once per run. open_first
 * silences the library's messages and tries two device names in order. open_playback_stream_with
 * opens without blocking and tries the period sizes through a caller-given attempt.
 * report_sound_card opens blocking with the names in the other order, copies the card identifier
 * into sound_card_name, and prints only through print_gated.
 */
#include "audio/playback_device.h"

#include <cstdio>
#include <initializer_list>

#include "core/build_config.h"

bool sound_card_reported;
char sound_card_name[64];

namespace {

// Tried in this order on the same handle, and the first accepted size wins; if 1024 is rejected,
// 512 is tried next.
constexpr snd_pcm_uframes_t period_sizes[] = {1024, 512, 256};

// The library's own diagnostics (a missing card, an unknown "default")
// would land on standard error, in the middle of a terminal picture; a
// failed open is answered through its result alone.
void discard_library_message(const char*, int, const char*, int, const char*, ...) {}

// Each name is tried once; an open counts only with a non-null handle.
snd_pcm_t* open_first(const char* first, const char* second, int mode) {
    snd_lib_error_set_handler(discard_library_message);
    for (const char* name : {first, second}) {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, mode) >= 0 && pcm) return pcm;
    }
    return nullptr;
}

void print_gated(const char* text) {
    if constexpr (has_gated_messages) {
        if (log_level > 5) std::fputs(text, stdout);
    }
}

void report_no_card() {
    print_gated("s_Int: ");
    print_gated("Ismeretlen hangk\xE1" "rtya.\n");
}

}  // namespace

int apply_hw_params(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_uframes_t period) {
    // Resetting to the full configuration space lets each retry start over, free of any narrowing
    // left by a failed earlier size.
    snd_pcm_hw_params_any(pcm, params);
    snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE);
    snd_pcm_hw_params_set_channels(pcm, params, playback_channels);
    unsigned int rate = playback_rate;
    // The rate and period may be moved to the nearest supported values; the adjusted values are
    // not kept.
    snd_pcm_hw_params_set_rate_near(pcm, params, &rate, nullptr);
    snd_pcm_hw_params_set_period_size_near(pcm, params, &period, nullptr);
    return snd_pcm_hw_params(pcm, params);
}

snd_pcm_t* open_playback_stream_with(hw_params_attempt attempt) {
    snd_pcm_t* pcm = open_first("default", "plughw:0,0", SND_PCM_NONBLOCK);
    if (!pcm) return nullptr;
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    for (snd_pcm_uframes_t period : period_sizes)
        if (attempt(pcm, params, period) >= 0) return pcm;
    // Every size was refused, so the handle is closed and the caller gets nothing open.
    snd_pcm_close(pcm);
    return nullptr;
}

// A limit of 63 keeps at most 62 characters, so a 70-character identifier is cut to 62 followed by
// the terminator.
void store_sound_card_name(const char* id) { std::snprintf(sound_card_name, 63, "%s", id); }

void report_sound_card() {
    if (sound_card_reported) return;
    // This is set before any step can fail, so a run that finds no card still reports it only
    // once.
    sound_card_reported = true;
    snd_pcm_t* pcm = open_first("plughw:0,0", "default", 0);
    if (!pcm) {
        report_no_card();
        return;
    }
    snd_pcm_info_t* info = nullptr;
    if (snd_pcm_info_malloc(&info) < 0 || !info) {
        report_no_card();
        snd_pcm_close(pcm);
        return;
    }
    if (snd_pcm_info(pcm, info) < 0) {
        snd_pcm_info_free(info);
        snd_pcm_close(pcm);
        report_no_card();
        return;
    }
    print_gated("Hangk\xE1" "rtya: ");
    store_sound_card_name(snd_pcm_info_get_id(info));
    print_gated(sound_card_name);
    print_gated("\n");
    snd_pcm_info_free(info);
    snd_pcm_close(pcm);
}
