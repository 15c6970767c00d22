// A sound "card" for tests: a HOME whose .asoundrc makes ALSA's "default"
// device a file plugin, so that everything a process plays there lands in a
// raw file that the test reads back frame by frame. Give the process
// `home()` as its HOME (LaunchOptions::home). A HOME without such a file,
// on a machine without a sound card, is the no-device case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/temp_dir.h"

namespace system_test {

struct StereoFrame {
    std::int16_t left;
    std::int16_t right;
    bool operator==(const StereoFrame&) const = default;
};

class AlsaSink {
public:
    AlsaSink();
    const std::filesystem::path& home() const { return dir_.path(); }
    std::filesystem::path output_file() const { return dir_ / "played.raw"; }
    // What has been played so far, the streams in the order they were opened:
    // signed 16-bit little-endian stereo frames. A stream's frames reach its
    // file when it is closed.
    std::vector<StereoFrame> frames() const;

private:
    TempDir dir_;
};

}  // namespace system_test
