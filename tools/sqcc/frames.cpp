#include "tools/sqcc/frames.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

std::string format_function_frames(const std::vector<CFunctionFrame>& frames) {
    std::string out;
    char text[64];
    for (const CFunctionFrame& f : frames) {
        std::snprintf(text, sizeof text, "frame %016" PRIX64 " %016" PRIX64 " %" PRIu64, f.entry, f.block, f.frame_bytes);
        out += text;
        for (std::uint64_t r : f.saving_returns) {
            std::snprintf(text, sizeof text, " %016" PRIX64, r);
            out += text;
        }
        out += "\n";
    }
    return out;
}

std::vector<CFunctionFrame> parse_function_frames(std::string_view text) {
    std::vector<CFunctionFrame> frames;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("frame ", 0) != 0) continue;
        std::istringstream words(line.substr(6));
        CFunctionFrame f;
        if (!(words >> std::hex >> f.entry >> f.block >> std::dec >> f.frame_bytes) || f.block > f.entry) continue;
        for (std::uint64_t r; words >> std::hex >> r;) f.saving_returns.push_back(r);
        frames.push_back(std::move(f));
    }
    std::sort(frames.begin(), frames.end(),
              [](const CFunctionFrame& a, const CFunctionFrame& b) { return a.entry < b.entry; });
    return frames;
}
