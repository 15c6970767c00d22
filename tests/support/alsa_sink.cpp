#include "tests/support/alsa_sink.h"

#include <cstdio>
#include <cstring>

namespace system_test {

AlsaSink::AlsaSink() : dir_("alsa-sink") {
    // The file plugin writes what it is given, as it is given, and passes it
    // on to the null device, which paces nothing and plays nothing. Each
    // opening of the device writes a file of its own (played.raw, then
    // played.raw.0001, ...) rather than truncating the last one.
    write_file(dir_ / ".asoundrc", "pcm.!default {\n"
                                   "  type file\n"
                                   "  slave.pcm \"null\"\n"
                                   "  file \"" + output_file().string() + "\"\n"
                                   "  format \"raw\"\n"
                                   "  truncate false\n"
                                   "}\n");
}

std::vector<StereoFrame> AlsaSink::frames() const {
    std::string bytes;
    for (int stream = 0;; ++stream) {
        std::filesystem::path file = output_file();
        if (stream > 0) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%04d", stream);
            file += suffix;
        }
        if (!std::filesystem::exists(file)) break;
        bytes += read_file(file);
    }
    std::vector<StereoFrame> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data() + 4 * i);
        out[i].left = static_cast<std::int16_t>(b[0] | b[1] << 8);
        out[i].right = static_cast<std::int16_t>(b[2] | b[3] << 8);
    }
    return out;
}

}  // namespace system_test
