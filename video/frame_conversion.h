// Conversion of a packed frame (3 bytes per pixel: red, green, blue) into the
// window image (4 bytes per pixel: blue, green, red, byte 3 left alone), at
// the frame's size or scaled to the window's by nearest-neighbour sampling,
// with the row work shared among short-lived band workers for large images.
// No X11 here: the blit wraps the image buffer once it is filled.
#pragma once

#include <pthread.h>

#include <cstdint>

struct BlitJob {
    const std::uint8_t* packed;
    int frame_width;
    int frame_height;
    std::uint8_t* image;  // stride 4 × image_width
    int image_width;
    int image_height;
};

// How a band worker is started; pthread_create, or a stand-in in tests.
using thread_starter = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Whether the unscaled path hands the lower half of the rows to a worker.
bool unscaled_uses_band_worker(long processors, std::int64_t window_pixels);

// Threads (calling thread included) that share the rows of a scaled image.
int scaled_band_count(long processors, std::int64_t window_pixels);

// Rows first to end - 1 at the frame's size (image and frame equal in size).
void convert_unscaled_rows(const BlitJob& job, int first, int end);

// The rows of blocks b (rows 16b to 16b + 15) with b mod bands = band.
void convert_scaled_band(const BlitJob& job, int band, int bands);

// Whole images, split among band workers as the processor count allows. A
// worker that cannot be started leaves its rows to the calling thread.
void convert_unscaled(const BlitJob& job, long processors, thread_starter start = pthread_create);
void convert_scaled(const BlitJob& job, long processors, thread_starter start = pthread_create);
