// Writes a small boot image that keeps the machine visibly busy: it paints
// the first 1024 x 512 pixels of the framebuffer with a pattern that shifts
// from frame to frame and announces every frame through the frame word.
//
//   make_demo_image OUTPUT
#include <cstdio>

#include "core/memory_map.h"
#include "guest/guest_program.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    constexpr std::int64_t words_per_frame = 1024 * 512 / 2;  // two pixels a word

    GuestProgram g;
    auto count = g.label();
    auto delta = g.label();
    auto paint = g.label();
    auto paint_target = GuestProgram::offset(paint, 8);  // B operand of `paint`

    auto frame_top = g.bound();
    g.set(paint_target, framebuffer_address);
    g.set(count, words_per_frame);
    auto loop = g.bound();
    g.bind(paint);
    g.subleq(delta, GuestProgram::at(framebuffer_address));
    g.subleq(g.constant(-8), paint_target);                   // next word
    g.subleq(g.constant(-0x0000010300000103), delta);          // the pattern drifts along the frame
    auto frame_end = g.label();
    g.subleq(g.constant(1), count, frame_end);
    g.jump(loop);
    g.bind(frame_end);
    g.subleq(g.constant(1), GuestProgram::at(frame_word));    // ask for a redraw
    g.jump(frame_top);

    g.bind(count);
    g.word(0);
    g.bind(delta);
    g.word(0);
    g.finish();

    auto image = g.image();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
