// Cost of one redraw of a 1024 × 512 frame, step by step: the framebuffer
// copy, the unscaled conversion, the scaled conversion into a 1280 × 1024
// window, and one terminal frame of 200 × 60 cells (scaling and output to
// /dev/null). Not a test: it prints time per frame and the share of the
// video thread's 9 ms tick.
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "core/thread_table.h"
#include "tests/support/guest_buffer.h"
#include "video/frame_conversion.h"
#include "video/frame_refresh.h"
#include "video/scale_image.h"
#include "video/terminal_renderer.h"

namespace {

constexpr int frame_width = 1024;
constexpr int frame_height = 512;
constexpr double tick_seconds = 0.009;

// Repeats the step for at least half a second; seconds per run.
double seconds_per_run(const std::function<void()>& step) {
    using clock = std::chrono::steady_clock;
    step();  // warm caches and first-touch pages
    long runs = 0;
    const auto start = clock::now();
    std::chrono::duration<double> elapsed{};
    do {
        step();
        ++runs;
        elapsed = clock::now() - start;
    } while (elapsed.count() < 0.5 || runs < 5);
    return elapsed.count() / runs;
}

void report(const char* what, double seconds) {
    std::printf("%-44s %9.3f ms/frame  %6.1f%% of a tick\n", what, seconds * 1e3, 100 * seconds / tick_seconds);
}

}  // namespace

int main() {
    GuestBuffer memory;
    guest_memory = memory.bytes;
    for (std::uint32_t i = 0; i < 4u * frame_width * frame_height; ++i)
        guest_memory[framebuffer_address + i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));

    PackedFrame packed;
    ensure_packed_frame(packed, frame_width, frame_height);
    const long processors = configured_processors();
    std::printf("video redraw costs, %ld configured processors\n", processors);

    report("framebuffer copy 1024x512",
           seconds_per_run([&] { copy_framebuffer(packed.bytes, frame_width, frame_height); }));

    std::vector<std::uint8_t> image(std::size_t{4} * 1280 * 1024);
    const BlitJob unscaled{packed.bytes, frame_width, frame_height, image.data(), frame_width, frame_height};
    report("unscaled conversion 1024x512",
           seconds_per_run([&] { convert_unscaled(unscaled, processors); }));
    report("unscaled conversion 1024x512, one thread", seconds_per_run([&] { convert_unscaled(unscaled, 1); }));

    const BlitJob scaled{packed.bytes, frame_width, frame_height, image.data(), 1280, 1024};
    report("scaled conversion to 1280x1024", seconds_per_run([&] { convert_scaled(scaled, processors); }));
    report("scaled conversion to 1280x1024, one thread", seconds_per_run([&] { convert_scaled(scaled, 1); }));

    std::FILE* sink = std::fopen("/dev/null", "w");
    if (!sink) {
        std::perror("/dev/null");
        return 1;
    }
    std::vector<std::uint8_t> cells(3 * 200 * 60);
    report("terminal frame 200x60 cells", seconds_per_run([&] {
               scale_image(packed.bytes, frame_width, frame_height, 200, 60, cells.data(), processors);
               write_terminal_frame(sink, cells.data(), 200, 60);
           }));
    std::fclose(sink);
    return 0;
}
