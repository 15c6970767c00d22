// Voices and the playback device against the real ALSA library. A temporary
// HOME whose .asoundrc makes "default" a file device stands in for a sound
// card; a HOME without it, on this machine without a card, is the no-device
// case. ALSA reads its configuration again after snd_config_update_free_global.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_thread.h"
#include "audio/playback_device.h"
#include "audio/voice.h"
#include "core/build_config.h"

// Every snd_pcm_open of this process passes through here on its way to the
// library, so that the tests see the names and modes the device code asks
// for: a stream cannot tell its open mode afterwards.
struct PcmOpen {
    std::string name;
    int mode;
    bool operator==(const PcmOpen&) const = default;
};
std::vector<PcmOpen> pcm_opens;
void PrintTo(const PcmOpen& open, std::ostream* out) { *out << '"' << open.name << "\" mode " << open.mode; }

extern "C" int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
    using open_function = int (*)(snd_pcm_t**, const char*, snd_pcm_stream_t, int);
    static const auto library_open = reinterpret_cast<open_function>(dlsym(RTLD_NEXT, "snd_pcm_open"));
    pcm_opens.push_back({name, mode});
    return library_open(pcm, name, stream, mode);
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a loaded machine, or qemu, may be slow at any step.
constexpr auto deadline = 30s;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool wait_for(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return condition();
        usleep(5000);
    }
    return true;
}

// A block of distinct frames.
std::vector<std::uint8_t> pattern(std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return out;
}

class Voices : public ::testing::Test {
protected:
    fs::path home;
    std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";

    void SetUp() override {
        char name[] = "/tmp/voice-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        home = name;
        stream_started = false;
        audio_enabled = true;
    }
    void TearDown() override {
        for (unsigned v = 0; v < voice_count; ++v)
            if (voices[v].busy) stop_voice(v);
        setenv("HOME", saved_home.c_str(), 1);
        snd_config_update_free_global();
        fs::remove_all(home);
    }
    fs::path played() const { return home / "played.raw"; }
    void use_sound_file() {
        std::ofstream(home / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
                                          << played().string() << "\"\n  format \"raw\"\n}\n";
        use_home();
    }
    void use_null_device() {
        std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
        use_home();
    }
    void use_no_device() {
        fs::remove(home / ".asoundrc");
        use_home();
    }
    void use_home() {
        setenv("HOME", home.c_str(), 1);
        snd_config_update_free_global();
    }
    bool has_sound_card() const { return fs::exists("/proc/asound/cards"); }
    std::string played_bytes() const { return read_bytes(played()); }

    // The worker has handed the stream its first frames.
    static bool voice_has_written(unsigned v) {
        return wait_for([v] { return snd_pcm_state(voices[v].stream) == SND_PCM_STATE_RUNNING; });
    }
};

std::string as_string(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The file device's buffer takes a whole block at once, so the worker ends
// after its first write and the slot stays busy until stopped; the file
// holds what was written when the stream is closed.
TEST_F(Voices, PlaysExactlyTheBlocksHandedOver) {
    use_sound_file();
    const std::vector<std::uint8_t> first = pattern(81920);
    std::vector<std::uint8_t> second = pattern(81920);
    for (auto& b : second) b ^= 0x5A;
    for (const std::vector<std::uint8_t>* block : {&first, static_cast<const std::vector<std::uint8_t>*>(&second)}) {
        ASSERT_EQ(start_voice(block->data(), 81920, false, 1), 1);
        EXPECT_TRUE(voices[1].busy);
        EXPECT_TRUE(stream_started);
        ASSERT_TRUE(voice_has_written(1));
        stop_voice(1);
        EXPECT_FALSE(voices[1].busy);
        EXPECT_EQ(voices[1].stream, nullptr);
        EXPECT_EQ(voices[1].data, nullptr);
    }
    // Each start opens the file device afresh and rewrites the file.
    EXPECT_EQ(played_bytes(), as_string(second));
}

// What the device agreed to, read back from the voice's stream: exactly the
// format the samples are made in, the first period size asked for, and a
// non-blocking open of "default".
TEST_F(Voices, StreamIsAgreedAtTheSampleFormatAndOpenedNonBlocking) {
    use_sound_file();
    const auto block = pattern(81920);
    pcm_opens.clear();
    ASSERT_EQ(start_voice(block.data(), 81920, false, 1), 1);
    EXPECT_EQ(pcm_opens, (std::vector<PcmOpen>{{"default", SND_PCM_NONBLOCK}}));

    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    ASSERT_EQ(snd_pcm_hw_params_current(voices[1].stream, params), 0);
    snd_pcm_access_t access;
    snd_pcm_format_t format;
    unsigned int channels = 0, rate = 0;
    snd_pcm_uframes_t period = 0;
    int rate_direction = 1, period_direction = 1;
    ASSERT_EQ(snd_pcm_hw_params_get_access(params, &access), 0);
    ASSERT_EQ(snd_pcm_hw_params_get_format(params, &format), 0);
    ASSERT_EQ(snd_pcm_hw_params_get_channels(params, &channels), 0);
    ASSERT_EQ(snd_pcm_hw_params_get_rate(params, &rate, &rate_direction), 0);
    ASSERT_EQ(snd_pcm_hw_params_get_period_size(params, &period, &period_direction), 0);
    EXPECT_EQ(access, SND_PCM_ACCESS_RW_INTERLEAVED);
    EXPECT_EQ(format, SND_PCM_FORMAT_S16_LE);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(rate_direction, 0) << "not exactly 44100 frames per second";
    EXPECT_EQ(period, 1024u);
    EXPECT_EQ(period_direction, 0);
    stop_voice(1);  // before the block it plays goes
}

TEST_F(Voices, RepeatingVoiceStartsAgainAtTheFirstByteUntilStopped) {
    use_sound_file();
    const std::size_t played_length = fixed_voice_bytes ? fixed_voice_bytes : 4000;
    const auto block = pattern(played_length);
    ASSERT_EQ(start_voice(block.data(), 4000, true, 5), 1);
    ASSERT_TRUE(voice_has_written(5));
    // The block comes round again: more than one block's bytes played.
    ASSERT_TRUE(wait_for([] { return voices[5].rounds.load(std::memory_order_acquire) >= 3; }));
    auto stopping = std::async(std::launch::async, [] { stop_voice(5); });
    ASSERT_EQ(stopping.wait_for(deadline), std::future_status::ready);
    EXPECT_FALSE(voices[5].busy);
    EXPECT_FALSE(voices[5].stop_request);

    const std::string bytes = played_bytes();
    ASSERT_GE(bytes.size(), 2 * played_length);
    EXPECT_EQ(bytes.size() % 4, 0u);
    std::string repeated;
    while (repeated.size() < bytes.size()) repeated += as_string(block);
    EXPECT_EQ(bytes, repeated.substr(0, bytes.size()));
}

TEST_F(Voices, StopEndsAWorkerThatIsStillPlaying) {
    use_sound_file();
    const auto block = pattern(81920);
    ASSERT_EQ(start_voice(block.data(), 81920, false, 63), 1);
    auto stopping = std::async(std::launch::async, [] { stop_voice(63); });
    ASSERT_EQ(stopping.wait_for(deadline), std::future_status::ready);
    EXPECT_FALSE(voices[63].busy);
    EXPECT_EQ(voices[63].stream, nullptr);
}

TEST_F(Voices, RefusalsChangeNothing) {
    use_sound_file();
    const auto block = pattern(81920);
    struct Case {
        const void* data;
        std::int32_t length;
        unsigned voice;
        int result;
    };
    const Case cases[] = {
        {nullptr, 64, 2, 0},
        {block.data(), 64, 64, 0},
        {block.data(), 64, 1000, 0},
        // engine64 plays a fixed length and so takes a length of 0.
        {block.data(), 0, 2, fixed_voice_bytes ? 1 : 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(start_voice(c.data, c.length, false, c.voice), c.result) << c.voice << " " << c.length;
        if (c.voice < voice_count) {
            EXPECT_EQ(voices[c.voice].busy, c.result == 1);
            if (voices[c.voice].busy) stop_voice(c.voice);
        }
    }
    EXPECT_EQ(stream_started, fixed_voice_bytes != 0);
}

TEST_F(Voices, NoDeviceFailsWithMinusOneUntilAnyVoiceHasStartedThenWithZero) {
    if (has_sound_card()) GTEST_SKIP() << "this machine has a sound card";
    const auto block = pattern(81920);
    use_no_device();
    EXPECT_EQ(open_playback_stream(), nullptr);
    EXPECT_EQ(start_voice(block.data(), 81920, false, 1), -1);
    EXPECT_FALSE(voices[1].busy);
    EXPECT_EQ(start_voice(block.data(), 81920, false, 1), -1);

    use_sound_file();
    ASSERT_EQ(start_voice(block.data(), 81920, false, 1), 1);
    stop_voice(1);

    use_no_device();
    EXPECT_EQ(start_voice(block.data(), 81920, false, 1), 0);
    EXPECT_FALSE(voices[1].busy);
}

// Without a card the library itself would explain every failed open on
// standard error (and even with one, the report's "plughw:0,0"), in the
// middle of a terminal picture. Each case starts from the library's own
// printing handler, as a fresh process does.
TEST_F(Voices, FailedOpensLeaveStandardErrorQuiet) {
    if (has_sound_card()) GTEST_SKIP() << "this machine has a sound card";
    const auto block = pattern(81920);
    struct Case {
        const char* what;
        bool file_device;
        std::function<void()> open;
        std::vector<PcmOpen> opens;
    };
    const Case cases[] = {
        {"stream, no device", false,
         [&] { EXPECT_EQ(start_voice(block.data(), 81920, false, 1), -1); },
         {{"default", SND_PCM_NONBLOCK}, {"plughw:0,0", SND_PCM_NONBLOCK}}},
        {"report, no device", false, [] { report_sound_card(); },
         {{"plughw:0,0", 0}, {"default", 0}}},
        {"report, file device", true, [] { report_sound_card(); },
         {{"plughw:0,0", 0}, {"default", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file_device)
            use_sound_file();
        else
            use_no_device();
        sound_card_reported = false;
        snd_lib_error_set_handler(nullptr);
        pcm_opens.clear();
        testing::internal::CaptureStderr();
        c.open();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(pcm_opens, c.opens);
    }
}

TEST_F(Voices, FirstHandOverWithoutDeviceSilencesTheRunForGood) {
    if (has_sound_card()) GTEST_SKIP() << "this machine has a sound card";
    static StereoFrame block[block_frames];
    use_no_device();
    hand_over_block(block);
    EXPECT_FALSE(audio_enabled);
    EXPECT_FALSE(voices[1].busy);

    use_sound_file();
    hand_over_block(block);
    EXPECT_FALSE(voices[1].busy);
    EXPECT_FALSE(fs::exists(played()));
}

TEST_F(Voices, HandOverStopsTheVoiceStillPlayingAndStartsTheNewBlock) {
    use_sound_file();
    static StereoFrame blocks[2][block_frames];
    for (std::int64_t i = 0; i < block_frames; ++i) {
        blocks[0][i] = {static_cast<std::int16_t>(i), 1};
        blocks[1][i] = {static_cast<std::int16_t>(-i), 2};
    }
    hand_over_block(blocks[0]);
    ASSERT_TRUE(voices[1].busy);
    EXPECT_EQ(voices[1].data, reinterpret_cast<const std::uint8_t*>(blocks[0]));
    ASSERT_TRUE(voice_has_written(1));
    hand_over_block(blocks[1]);
    ASSERT_TRUE(voices[1].busy);
    EXPECT_EQ(voices[1].data, reinterpret_cast<const std::uint8_t*>(blocks[1]));
    ASSERT_TRUE(voice_has_written(1));
    stop_voice(1);
    EXPECT_EQ(played_bytes(), std::string(reinterpret_cast<const char*>(blocks[1]), block_bytes));
    EXPECT_TRUE(audio_enabled);
}

// The device fails after a voice has played: that block is not played, audio
// stays on, and the next hand-over plays again once the device is back.
TEST_F(Voices, DeviceLostAfterAStartCostsOnlyItsBlocks) {
    if (has_sound_card()) GTEST_SKIP() << "this machine has a sound card";
    static StereoFrame blocks[3][block_frames];
    for (std::int64_t i = 0; i < block_frames; ++i)
        for (int b = 0; b < 3; ++b) blocks[b][i] = {static_cast<std::int16_t>(i * (b + 1)), static_cast<std::int16_t>(b)};
    use_sound_file();
    hand_over_block(blocks[0]);
    ASSERT_TRUE(voices[1].busy);

    use_no_device();
    hand_over_block(blocks[1]);
    EXPECT_FALSE(voices[1].busy);
    EXPECT_TRUE(audio_enabled);

    use_sound_file();
    hand_over_block(blocks[2]);
    ASSERT_TRUE(voices[1].busy);
    ASSERT_TRUE(voice_has_written(1));
    stop_voice(1);
    EXPECT_EQ(played_bytes(), std::string(reinterpret_cast<const char*>(blocks[2]), block_bytes));
}

// A device that refuses some period sizes, through the real stream open.
std::vector<snd_pcm_uframes_t> tried_periods;
snd_pcm_uframes_t accepted_period;
int picky_device(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_uframes_t period) {
    tried_periods.push_back(period);
    return period == accepted_period ? apply_hw_params(pcm, params, period) : -EINVAL;
}

int open_descriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(Voices, StreamFallsBackToSmallerPeriodsAndClosesWhenNoneIsTaken) {
    use_sound_file();
    tried_periods.clear();
    accepted_period = 256;
    snd_pcm_t* pcm = open_playback_stream_with(picky_device);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(tried_periods, (std::vector<snd_pcm_uframes_t>{1024, 512, 256}));
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    snd_pcm_uframes_t period = 0;
    ASSERT_EQ(snd_pcm_hw_params_current(pcm, params), 0);
    ASSERT_EQ(snd_pcm_hw_params_get_period_size(params, &period, nullptr), 0);
    EXPECT_EQ(period, 256u);
    const std::int16_t frames[4] = {1, -1, 300, -300};
    EXPECT_EQ(snd_pcm_writei(pcm, frames, 2), 2);
    snd_pcm_close(pcm);
    EXPECT_EQ(played_bytes(), std::string(reinterpret_cast<const char*>(frames), sizeof frames));

    tried_periods.clear();
    accepted_period = 1024;
    pcm = open_playback_stream_with(picky_device);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(tried_periods, (std::vector<snd_pcm_uframes_t>{1024}));
    snd_pcm_close(pcm);

    tried_periods.clear();
    accepted_period = 0;
    const int before = open_descriptors();
    EXPECT_EQ(open_playback_stream_with(picky_device), nullptr);
    EXPECT_EQ(tried_periods, (std::vector<snd_pcm_uframes_t>{1024, 512, 256}));
    EXPECT_EQ(open_descriptors(), before);
}

// The report's done flag and the log level are process-wide; each case sets
// them and puts the level back.
class SoundCardReport : public Voices {
protected:
    void TearDown() override {
        log_level = 0;
        Voices::TearDown();
    }
    std::string report() {
        testing::internal::CaptureStdout();
        report_sound_card();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(SoundCardReport, NoCardMessageOnlyAboveLevelFiveAndOnlyOncePerRun) {
    if (has_sound_card()) GTEST_SKIP() << "this machine has a sound card";
    use_no_device();
    for (int level : {0, 5}) {
        log_level = level;
        sound_card_reported = false;
        EXPECT_EQ(report(), "") << level;
        EXPECT_TRUE(sound_card_reported);
    }
    log_level = 6;
    sound_card_reported = false;
    EXPECT_EQ(report(), has_gated_messages ? "s_Int: Ismeretlen hangk\xE1" "rtya.\n" : "");
    use_sound_file();
    EXPECT_EQ(report(), "");  // a card now, but the report has run
    EXPECT_FALSE(fs::exists(played()));
}

TEST_F(SoundCardReport, CardFoundPrintsItsIdentifier) {
    use_sound_file();
    std::fill(std::begin(sound_card_name), std::end(sound_card_name), 'x');
    log_level = 6;
    sound_card_reported = false;
    const std::string printed = report();

    snd_pcm_t* pcm = nullptr;
    ASSERT_EQ(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0), 0);
    snd_pcm_info_t* info;
    snd_pcm_info_alloca(&info);
    ASSERT_EQ(snd_pcm_info(pcm, info), 0);
    const std::string id = std::string(snd_pcm_info_get_id(info)).substr(0, 62);
    snd_pcm_close(pcm);
    EXPECT_EQ(sound_card_name, id);
    EXPECT_EQ(printed, has_gated_messages ? "Hangk\xE1" "rtya: " + id + "\n" : "");
}

TEST(SoundCardName, IsCutToSixtyTwoCharacters) {
    const std::string long_id(100, 'c');
    store_sound_card_name(long_id.c_str());
    EXPECT_EQ(std::string(sound_card_name), long_id.substr(0, 62));
    store_sound_card_name("hw card");
    EXPECT_STREQ(sound_card_name, "hw card");
}

// Without a worker thread the start is undone: the stream is closed, the slot
// is free, and the caller may try again with its next block. In a child whose
// address space leaves no room for a new thread's stack.
TEST_F(Voices, WorkerThatCannotBeCreatedUndoesTheStart) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer's own allocator cannot live under the address space limit";
#endif
    use_null_device();
    const auto block = pattern(81920);
    pid_t child = fork();
    if (child == 0) {
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!statm || std::fscanf(statm, "%lu", &pages) != 1) _exit(3);
        const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (4 << 20);
        rlimit limit{room, room};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        // An emulator may not pass the limit on: then there is nothing to test.
        void* big = mmap(nullptr, 16 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (big != MAP_FAILED) _exit(4);
        // Stacks cached from earlier threads are smaller than this.
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 64 << 20);
        if (pthread_setattr_default_np(&attributes) != 0) _exit(3);
        const int result = start_voice(block.data(), 81920, false, 1);
        if (result != 0) _exit(10 + result);
        if (voices[1].busy || voices[1].stream || stream_started) _exit(5);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "the address space limit does not hold here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace


