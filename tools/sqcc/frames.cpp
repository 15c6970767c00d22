/*
 * Writes and reads the frame lines of a symbol file. format_function_frames prints each frame as
 * one "frame" line, and parse_function_frames turns such lines back into frames. Lines that do not
 * start with "frame " are ignored. A frame line with any bad part is dropped whole. The result is
 * ordered by entry address.
 */
#include "tools/sqcc/frames.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

std::string format_function_frames(const std::vector<CFunctionFrame>& frames) {
    std::string out;
    // The longest frame line piece is 6 + 16 + 1 + 16 + 1 + 20 = 60 characters, and the longest
    // saving call is 1 + 16 + 1 + 20 + 1 + 20 = 59, so 64 bytes hold either with its terminator.
    char text[64];
    for (const CFunctionFrame& f : frames) {
        std::snprintf(text, sizeof text, "frame %016" PRIX64 " %016" PRIX64 " %" PRIu64, f.entry, f.block, f.frame_bytes);
        out += text;
        for (const CSavingCall& call : f.saving_calls) {
            // A negative word count is printed as the bare address, which the parser reads back as
            // words -1.
            if (call.words < 0)
                std::snprintf(text, sizeof text, " %016" PRIX64, call.back);
            else
                std::snprintf(text, sizeof text, " %016" PRIX64 "/%" PRId64 "/%" PRId64, call.back, call.words,
                              call.return_index);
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
        // A line whose three leading fields do not parse, or whose block lies above its entry, is
        // skipped.
        if (!(words >> std::hex >> f.entry >> f.block >> std::dec >> f.frame_bytes) || f.block > f.entry) continue;
        bool whole_line = true;
        for (std::string word; words >> word;) {
            CSavingCall call;
            char slash1 = 0, slash2 = 0;
            std::istringstream parts(word);
            if (!(parts >> std::hex >> call.back)) whole_line = false;
            if (parts >> slash1) {
                if (!(slash1 == '/' && parts >> std::dec >> call.words >> slash2 && slash2 == '/' &&
                      parts >> call.return_index && parts.peek() == EOF && call.words >= 0 &&
                      call.return_index >= -1 && call.return_index < call.words))
                    whole_line = false;
            }
            f.saving_calls.push_back(call);
        }
        // One bad saving call drops the whole frame, not only that call.
        if (whole_line) frames.push_back(std::move(f));
    }
    // std::sort is not stable, so frames with equal entries come out in no fixed order.
    std::sort(frames.begin(), frames.end(),
              [](const CFunctionFrame& a, const CFunctionFrame& b) { return a.entry < b.entry; });
    return frames;
}
