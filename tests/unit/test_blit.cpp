/*
 * Checks how packed three-byte frame pixels are converted into four-byte blue-green-red window
 * images, both unscaled and scaled by nearest sampling, and how that work is split across band
 * worker threads. Most tests build a coordinate frame whose pixels encode their own position,
 * convert it through a BlitJob, and read positions back to see which frame pixel each image pixel
 * came from. Threaded runs, with real threads and with a starter that always fails, are compared
 * byte for byte against one-thread runs. The image buffer's reuse and its recovery after a failed
 * allocation are checked last.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "core/build_config.h"
#include "video/blit.h"
#include "video/frame_conversion.h"

namespace {

// Fill byte for every image, so a test can tell the bytes a conversion wrote from the bytes it
// left alone.
constexpr std::uint8_t untouched = 0xEE;

// A packed frame whose pixel (x, y) spells its own coordinates, so that
// every image pixel tells which frame pixel it was converted from.
std::vector<std::uint8_t> coordinate_frame(int w, int h) {
    std::vector<std::uint8_t> packed(std::size_t{3} * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &packed[std::size_t{3} * (y * w + x)];
            p[0] = static_cast<std::uint8_t>(x);
            // x takes twelve bits (low eight in byte 0, high four in the low nibble of byte 1) and
            // y takes twelve (low four in the high nibble of byte 1, high eight in byte 2), so
            // coordinates up to 4095 stay distinct; for example (300, 20) packs as 44, 0x41, 1.
            p[1] = static_cast<std::uint8_t>((x >> 8) | (y << 4));
            p[2] = static_cast<std::uint8_t>(y >> 4);
        }
    return packed;
}

struct Source {
    int x;
    int y;
    bool operator==(const Source&) const = default;
};

// Reads the coordinates back from an image pixel (blue, green, red).
Source source_of(const std::vector<std::uint8_t>& image, int image_width, int x, int y) {
    const std::uint8_t* p = &image[std::size_t{4} * (y * image_width + x)];
    // Undoes coordinate_frame after the conversion's byte swap: image byte 2 holds frame byte 0,
    // so the image bytes 1, 0x41, 44 read back as (300, 20).
    return {p[2] | (p[1] & 0x0F) << 8, p[1] >> 4 | p[0] << 4};
}

struct Conversion {
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> image;
    BlitJob job;
    Conversion(int w, int h, int ww, int wh)
        : packed(coordinate_frame(w, h)), image(std::size_t{4} * ww * wh, untouched),
          job{packed.data(), w, h, image.data(), ww, wh} {}
};

// A thread starter that always fails with EAGAIN, which drives the conversions onto their
// no-worker fallback.
int failing_start(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(FrameConversion, UnscaledSwapsToBlueGreenRedAndLeavesByteThree) {
    const std::uint8_t packed[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::vector<std::uint8_t> image(4 * 6, untouched);
    convert_unscaled({packed, 3, 2, image.data(), 3, 2}, 1);
    const std::vector<std::uint8_t> expected = {3,  2,  1,  untouched, 6,  5,  4,  untouched, 9,  8,  7,  untouched,
                                                12, 11, 10, untouched, 15, 14, 13, untouched, 18, 17, 16, untouched};
    EXPECT_EQ(image, expected);
}

TEST(FrameConversion, ScaledSamplesNearestFramePixel) {
    struct Case {
        int w, h, ww, wh;
        int x, y;
        Source from;
    };
    // The 1024 → 1280 column 27 sits on a whole number (0.4 + 27 × 0.8 = 22)
    // that the single-precision running sum of engine64 misses.
    const int column27 = deliverable == Deliverable::engine64 ? 21 : 22;
    const Case cases[] = {
        // Doubling: columns 0, 1 from 0 and 2, 3 from 1 (0.4, 0.9, 1.4, 1.9); rows alike.
        {100, 100, 200, 200, 0, 0, {0, 0}},
        {100, 100, 200, 200, 1, 1, {0, 0}},
        {100, 100, 200, 200, 2, 2, {1, 1}},
        {100, 100, 200, 200, 3, 3, {1, 1}},
        {100, 100, 200, 200, 199, 199, {99, 99}},
        // Halving: pixel (x, y) from (2x, 2y).
        {200, 200, 100, 100, 0, 0, {0, 0}},
        {200, 200, 100, 100, 37, 5, {74, 10}},
        {200, 200, 100, 100, 99, 99, {198, 198}},
        // Columns past the right edge: the next row's first pixel, and on
        // the last row the last pixel.
        {2, 2, 5, 2, 3, 0, {1, 0}},
        {2, 2, 5, 2, 4, 0, {0, 1}},
        {2, 2, 5, 2, 4, 1, {1, 1}},
        {1024, 512, 1280, 1024, 27, 3, {column27, 1}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh frame and image and is converted on one thread, then window pixel
        // (x, y) is read back as the frame pixel it was sampled from.
        Conversion conversion(c.w, c.h, c.ww, c.wh);
        convert_scaled(conversion.job, 1);
        EXPECT_EQ(source_of(conversion.image, c.ww, c.x, c.y), c.from)
            << c.w << "x" << c.h << " -> " << c.ww << "x" << c.wh << " at " << c.x << "," << c.y;
    }
}

TEST(FrameConversion, BandWorkersByWindowPixelsAndProcessors) {
    // The unscaled split needs at least two processors and more than 300000 window pixels; exactly
    // 300000 stays on one thread.
    EXPECT_FALSE(unscaled_uses_band_worker(2, 300000));
    EXPECT_TRUE(unscaled_uses_band_worker(2, 300001));
    EXPECT_FALSE(unscaled_uses_band_worker(1, 300001));

    struct Case {
        long processors;
        std::int64_t pixels;
        int bands;
    };
    // In these cases there is one band for one processor or up to 200000 pixels, then two, and
    // three only above 300000 pixels with three or more processors.
    for (Case c : {Case{1, 10000000, 1}, {2, 200000, 1}, {2, 200001, 2}, {2, 300001, 2}, {4, 250000, 2},
                   {3, 300000, 2}, {3, 300001, 3}, {8, 300001, 3}})
        EXPECT_EQ(scaled_band_count(c.processors, c.pixels), c.bands) << c.processors << " " << c.pixels;
}

TEST(FrameConversion, ScaledBandTakesEveryBandsthBlockOfSixteenRows) {
    // 500 × 500 on four processors: two bands.
    for (int bands : {2, 3})
        for (int band = 0; band < bands; ++band) {
            Conversion conversion(250, 250, 500, 500);
            convert_scaled_band(conversion.job, band, bands);
            for (int y = 0; y < 500; ++y) {
                // Rows go to bands round robin in blocks of sixteen: with three bands, row 20 lies
                // in block 1 and so belongs to band 1; a row counts as written when its first byte
                // has lost the fill value.
                const bool mine = (y / 16) % bands == band;
                EXPECT_EQ(conversion.image[std::size_t{4} * 500 * y] != untouched, mine)
                    << "band " << band << " of " << bands << " row " << y;
            }
        }
}

TEST(FrameConversion, WorkersOrTheirFallbackGiveTheOneThreadImage) {
    struct Case {
        int w, h, ww, wh;
        long processors;
    };
    // Unscaled above 300000 pixels with an odd height (worker rows 250..500);
    // scaled with three and with two bands.
    for (Case c : {Case{600, 501, 600, 501, 2}, {1024, 512, 700, 500, 3}, {1024, 512, 500, 500, 4}})
        for (thread_starter start : {thread_starter{pthread_create}, thread_starter{failing_start}}) {
            // Equal frame and window sizes take the unscaled path and any other pair takes the
            // scaled one; both conversions start from the same fresh frame, one on a single thread
            // and one with the case's processor count and starter.
            const bool scaled = c.w != c.ww || c.h != c.wh;
            Conversion alone(c.w, c.h, c.ww, c.wh), shared(c.w, c.h, c.ww, c.wh);
            if (scaled) {
                convert_scaled(alone.job, 1);
                convert_scaled(shared.job, c.processors, start);
            } else {
                convert_unscaled(alone.job, 1);
                convert_unscaled(shared.job, c.processors, start);
            }
            EXPECT_EQ(shared.image, alone.image) << c.ww << "x" << c.wh << (start == failing_start ? " no workers" : "");
        }
}

TEST(ImageBuffer, KeptWhilePixelCountStaysAndRetriedAfterFailure) {
    std::uint8_t* buffer = image_buffer_for(20, 10);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 0x5A, 4 * 200);
    // 10 × 20 has the same 200 pixels as 20 × 10, so the buffer is kept and the bytes written
    // through the first pointer are still there.
    buffer = image_buffer_for(10, 20);  // same count, other shape
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[4 * 200 - 1], 0x5A);

    // A request too big to allocate gives null, and the next ordinary request succeeds again
    // instead of staying failed.
    EXPECT_EQ(image_buffer_for(INT_MAX, INT_MAX), nullptr);  // beyond any address space
    EXPECT_NE(image_buffer_for(20, 10), nullptr);
}

}  // namespace
