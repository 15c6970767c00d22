/*
 * Turns a packed frame of 3-byte RGB pixels into 4-byte image pixels with red and blue swapped,
 * either row for row or scaled by truncating sampled frame coordinates. Rows are split between the
 * calling thread and at most two pthreads, the number chosen from processor count and window pixel
 * count; workers get small structs pointing at the shared job and write disjoint rows. The caller
 * converts its own share, then joins each started worker or, if starting failed, runs that share
 * itself, so the structs on its stack outlive the workers.
 */
#include "video/frame_conversion.h"

#include <algorithm>
#include <cstddef>

#include "core/build_config.h"

namespace {

// A 640 × 480 window (307200 pixels) is over this threshold, so with two processors its unscaled
// rows are split in two.
constexpr std::int64_t unscaled_split_pixels = 300000;
constexpr std::int64_t two_band_pixels = 200000;
constexpr std::int64_t three_band_pixels = 300000;
// Bands interleave in 16-row blocks: with 3 bands, band 0 takes rows 0–15 and 48–63, band 1 rows
// 16–31 and 64–79, and so on.
constexpr int rows_per_block = 16;
// Used only for scaled workers; the unscaled worker starts with default attributes.
constexpr std::size_t band_worker_stack_size = 32768;
// Column sampling starts 0.4 of a frame pixel in (single precision,
// 0x3ECCCCCD); rows start at 0.
constexpr float first_column = 0.4f;

// Byte 3 of the output pixel is never written.
void convert_pixel(std::uint8_t* to, const std::uint8_t* from) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
}

struct UnscaledRows {
    const BlitJob* job;
    int first;
    int end;
};

void* unscaled_worker(void* arg) {
    const auto* rows = static_cast<const UnscaledRows*>(arg);
    convert_unscaled_rows(*rows->job, rows->first, rows->end);
    return nullptr;
}

struct ScaledBand {
    const BlitJob* job;
    int band;
    int bands;
};

void* scaled_worker(void* arg) {
    const auto* band = static_cast<const ScaledBand*>(arg);
    convert_scaled_band(*band->job, band->band, band->bands);
    return nullptr;
}

// Made on the first threaded scaled conversion and kept for the process.
const pthread_attr_t* band_worker_attributes() {
    // The lambda runs once, on the first call, and the attribute object is never destroyed.
    static const pthread_attr_t* attributes = [] {
        static pthread_attr_t made;
        pthread_attr_init(&made);
        pthread_attr_setstacksize(&made, band_worker_stack_size);
        return &made;
    }();
    return attributes;
}

}  // namespace

bool unscaled_uses_band_worker(long processors, std::int64_t window_pixels) {
    return processors >= 2 && window_pixels > unscaled_split_pixels;
}

int scaled_band_count(long processors, std::int64_t window_pixels) {
    // Strictly greater: 500 × 400 = 200000 stays at 1 band, 800 × 600 with 2 processors gets 2,
    // and 1920 × 1080 with 4 processors gets 3.
    if (processors >= 3 && window_pixels > three_band_pixels) return 3;
    if (processors >= 2 && window_pixels > two_band_pixels) return 2;
    return 1;
}

void convert_unscaled_rows(const BlitJob& job, int first, int end) {
    for (int y = first; y < end; ++y) {
        // Both strides use frame_width, as image and frame are the same size on this path.
        const std::uint8_t* in = job.packed + std::size_t{3} * y * job.frame_width;
        std::uint8_t* out = job.image + std::size_t{4} * y * job.frame_width;
        for (int x = 0; x < job.frame_width; ++x) convert_pixel(out + 4 * x, in + 3 * x);
    }
}

void convert_scaled_band(const BlitJob& job, int band, int bands) {
    // A 320-wide frame in a 640-wide image gives step 0.5: x = 0, 1, 2 sample fx = 0.4, 0.9, 1.4,
    // that is, columns 0, 0 and 1.
    const scale_real column_step = scale_real(job.frame_width) / scale_real(job.image_width);
    const scale_real row_step = scale_real(job.frame_height) / scale_real(job.image_height);
    const std::int64_t packed_end = std::int64_t{3} * job.frame_width * job.frame_height;
    for (int block = band * rows_per_block; block < job.image_height; block += bands * rows_per_block) {
        const int block_end = std::min(block + rows_per_block, job.image_height);
        for (int y = block; y < block_end; ++y) {
            // Rows are sampled from 0 and truncated, with no offset, unlike columns.
            const std::int64_t row_start = static_cast<std::int64_t>(scale_real(y) * row_step) * job.frame_width;
            std::uint8_t* out = job.image + std::size_t{4} * y * job.image_width;
            scale_real fx = first_column;
            for (int x = 0; x < job.image_width; ++x, fx += column_step) {
                // Columns past the frame's right edge run into the next row,
                // and past the last row onto the last pixel.
                std::int64_t offset = 3 * (row_start + static_cast<std::int64_t>(fx));
                if (offset >= packed_end) offset = packed_end - 3;
                convert_pixel(out + 4 * x, job.packed + offset);
            }
        }
    }
}

void convert_unscaled(const BlitJob& job, long processors, thread_starter start) {
    const int half = job.frame_height / 2;
    if (!unscaled_uses_band_worker(processors, std::int64_t{job.image_width} * job.image_height)) {
        convert_unscaled_rows(job, 0, job.frame_height);
        return;
    }
    // The worker takes the rows from half to the end while the caller converts the top half.
    UnscaledRows lower{&job, half, job.frame_height};
    pthread_t worker;
    // lower lives on this stack; the join below, or running it here on a failed start, finishes
    // its use before return.
    const bool started = start(&worker, nullptr, unscaled_worker, &lower) == 0;
    convert_unscaled_rows(job, 0, half);
    if (started)
        pthread_join(worker, nullptr);
    else
        unscaled_worker(&lower);
}

void convert_scaled(const BlitJob& job, long processors, thread_starter start) {
    const int bands = scaled_band_count(processors, std::int64_t{job.image_width} * job.image_height);
    ScaledBand work[3];
    pthread_t workers[3];
    bool started[3] = {};
    // Band 0 is always the calling thread's; the arrays hold 3 because scaled_band_count returns
    // at most 3.
    for (int band = 1; band < bands; ++band) {
        work[band] = {&job, band, bands};
        started[band] = start(&workers[band], band_worker_attributes(), scaled_worker, &work[band]) == 0;
    }
    convert_scaled_band(job, 0, bands);
    // Every started worker is joined before work[] and job go out of scope.
    for (int band = 1; band < bands; ++band) {
        if (started[band])
            pthread_join(workers[band], nullptr);
        else
            scaled_worker(&work[band]);
    }
}
