// The sound fixture against the real ALSA library: what a process plays on
// "default" with the sink's HOME comes back frame by frame, and without it
// (no card here) the device does not open. Audio tests rely on both.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tests/support/alsa_sink.h"

namespace system_test {
namespace {

// In a child, since ALSA reads its configuration once per process: opens
// "default" for 44100 Hz stereo S16_LE playback under the given HOME and
// plays the frames. Exit status 0 played, 1 could not open, 2 failed later.
int play_in_child(const std::filesystem::path& home, const std::vector<StereoFrame>& frames) {
    pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.c_str(), 1);
        snd_pcm_t* pcm;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) _exit(1);
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 1, 100000) < 0)
            _exit(2);
        if (snd_pcm_writei(pcm, frames.data(), frames.size()) != static_cast<snd_pcm_sframes_t>(frames.size()))
            _exit(2);
        snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AlsaSink, PlayedFramesComeBackInOrder) {
    AlsaSink sink;
    std::vector<StereoFrame> frames;
    for (int i = 0; i < 1000; ++i)
        frames.push_back({static_cast<std::int16_t>(i * 31 - 16000), static_cast<std::int16_t>(-i)});
    frames.push_back({32767, -32768});
    ASSERT_EQ(play_in_child(sink.home(), frames), 0);
    EXPECT_EQ(sink.frames(), frames);
}

TEST(AlsaSink, WithoutTheSinkNoDeviceOpens) {
    if (std::filesystem::exists("/proc/asound/cards")) GTEST_SKIP() << "this machine has a sound card";
    TempDir empty_home("no-sound");
    EXPECT_EQ(play_in_child(empty_home.path(), {{1, 1}}), 1);
}

}  // namespace
}  // namespace system_test
