/*
 * Tests the terminal video path: matching a pixel to a terminal palette entry, the exact escape
 * bytes write_terminal_frame emits, terminal_size on a non-terminal and on a pseudo-terminal, and
 * how scale_image splits work and samples. frame_bytes captures the writer's output in memory so
 * tests compare whole byte strings. A synthetic frame stores each pixel's coordinates in its
 * colour, so the scaling tests can read back which source pixel each cell took.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "video/scale_image.h"
#include "video/terminal_palette.h"
#include "video/terminal_renderer.h"

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// fclose flushes the memory stream and sets data and size, so they are read only after it; the
// buffer is then the caller's to free.
std::string frame_bytes(const std::vector<std::uint8_t>& cells, int cols, int rows) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    write_terminal_frame(out, cells.data(), cols, rows);
    std::fclose(out);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

TEST(TerminalPalette, NearestEntryForPixel) {
    struct Case {
        Rgb pixel;
        int entry;
        const char* background;
    };
    // Different entries can share a background escape: 15 and 7 both give "\33[47m", and 0 and 8
    // both give "\33[40m".
    const Case cases[] = {
        {{255, 255, 255}, 15, "\33[47m"},
        {{255, 0, 0}, 9, "\33[41m"},
        {{0, 255, 0}, 10, "\33[42m"},
        {{0, 0, 255}, 12, "\33[44m"},
        {{128, 128, 128}, 7, "\33[47m"},  // 0.606 against 1.494 (white) and 1.506 (black)
        {{38, 0, 0}, 0, "\33[40m"},       // 0.149 against 0.151 for entry 1
        {{39, 0, 0}, 1, "\33[41m"},
        {{0, 0, 0}, 0, "\33[40m"},
        {{48, 48, 48}, 8, "\33[40m"},  // a dark grey stays dark
        {{70, 70, 70}, 7, "\33[47m"},
        {{255, 128, 0}, 11, "\33[43m"},
    };
    for (const Case& c : cases) {
        const std::uint8_t rgb[] = {c.pixel.r, c.pixel.g, c.pixel.b};
        const int entry = palette_entry_for_pixel(rgb);
        EXPECT_EQ(entry, c.entry) << int(c.pixel.r) << "," << int(c.pixel.g) << "," << int(c.pixel.b);
        EXPECT_STREQ(terminal_palette[entry].background, c.background);
    }
}

TEST(TerminalPalette, EqualDistanceKeepsTheLowerEntry) {
    // At equal distance the lower index wins; a slightly larger second argument tips the match to
    // 11.
    EXPECT_EQ(match_palette(1, 0.25, 0), 9);  // 0.25 from both entry 9 and entry 11
    EXPECT_EQ(match_palette(1, 0.26, 0), 11);
}

TEST(TerminalFrame, ExactBytesOfASmallFrame) {
    const std::vector<std::uint8_t> cells = {255, 255, 255, 255, 0, 0,  0,  0,  0,   //
                                             128, 128, 128, 48,  48, 48, 0, 0, 255};
    // One cursor-home sequence, then each cell as bold, its background and a space, with nothing
    // between the two rows.
    EXPECT_EQ(frame_bytes(cells, 3, 2),
              "\33[1;1H"
              "\33[1m\33[47m \33[1m\33[41m \33[1m\33[40m "
              "\33[1m\33[47m \33[1m\33[40m \33[1m\33[44m ");
}

TEST(TerminalFrame, AllBlackEightyByTwentyFour) {
    std::string expected = "\33[1;1H";
    for (int cell = 0; cell < 80 * 24; ++cell) expected += "\33[1m\33[40m ";
    EXPECT_EQ(frame_bytes(std::vector<std::uint8_t>(3 * 80 * 24, 0), 80, 24), expected);
    // The six-byte "\33[1;1H" plus 1920 cells of ten bytes each (four for bold, five for the
    // background, one space) gives 6 + 19200 = 19206.
    EXPECT_EQ(expected.size(), 19206u);
}

TEST(TerminalSize, OnlyATerminalHasOne) {
    const int null_device = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_device, 0);
    const TerminalSize none = terminal_size(null_device);
    close(null_device);
    EXPECT_EQ(none.cols, 0);
    EXPECT_EQ(none.rows, 0);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Window size is set on the master as 24 rows by 80 columns; the slave must report it back.
    const winsize size{24, 80, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const TerminalSize known = terminal_size(slave);
    close(slave);
    close(master);
    EXPECT_EQ(known.cols, 80);
    EXPECT_EQ(known.rows, 24);
}

TEST(ScaleImage, BandsBySourcePixelsAndProcessors) {
    struct Case {
        long processors;
        std::int64_t pixels;
        int bands;
    };
    // In these cases fewer than 16384 pixels give one band, bands never exceed the processor
    // count, and 16 processors still get only 8.
    for (Case c : {Case{1, 524288, 1}, {2, 16383, 1}, {2, 16384, 2}, {8, 147455, 2}, {2, 147456, 2},
                   {3, 262143, 3}, {8, 262143, 4}, {4, 524288, 4}, {8, 262144, 8}, {16, 524288, 8}})
        EXPECT_EQ(scaler_band_count(c.processors, c.pixels), c.bands) << c.processors << " " << c.pixels;
}

// A 1024 × 512 frame whose pixel (x, y) spells its own coordinates.
std::vector<std::uint8_t> coordinate_frame() {
    std::vector<std::uint8_t> packed(3 * 1024 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            std::uint8_t* p = &packed[3 * (y * 1024 + x)];
            p[0] = static_cast<std::uint8_t>(x);
            // The middle byte holds the bits of x above its low byte in its low nibble and those
            // of y in its high nibble, so both coordinates survive.
            p[1] = static_cast<std::uint8_t>(x >> 8 | (y >> 8) << 4);
            p[2] = static_cast<std::uint8_t>(y);
        }
    return packed;
}

TEST(ScaleImage, CellShowsTruncatedProductOfItsPosition) {
    const std::vector<std::uint8_t> frame = coordinate_frame();
    std::vector<std::uint8_t> cells(3 * 80 * 24);
    scale_image(frame.data(), 1024, 512, 80, 24, cells.data(), 1);
    struct Case {
        int x, y, sx, sy;
    };
    // Each cell samples its position times the scale, truncated: for (1, 1), 12.8 and 21.3 give 12
    // and 21; for (79, 23), 1011.2 and 490.7 give 1011 and 490.
    for (Case c : {Case{0, 0, 0, 0}, {1, 1, 12, 21}, {5, 3, 64, 64}, {79, 23, 1011, 490}}) {
        const std::uint8_t* p = &cells[3 * (c.y * 80 + c.x)];
        EXPECT_EQ(p[0] | (p[1] & 0x0F) << 8, c.sx) << c.x << "," << c.y;
        EXPECT_EQ(p[2] | (p[1] >> 4) << 8, c.sy) << c.x << "," << c.y;
    }
}

TEST(ScaleImage, WorkersInSlotsGiveTheOneThreadImage) {
    const std::vector<std::uint8_t> frame = coordinate_frame();
    for (long processors : {2L, 4L, 8L}) {
        // The two outputs start with different fill bytes, so any cell a worker leaves unwritten
        // makes them differ.
        std::vector<std::uint8_t> alone(3 * 200 * 60, 0xEE), shared(3 * 200 * 60, 0x11);
        scale_image(frame.data(), 1024, 512, 200, 60, alone.data(), 1);
        scale_image(frame.data(), 1024, 512, 200, 60, shared.data(), processors);
        EXPECT_EQ(shared, alone) << processors;
    }
}

}  // namespace
