/*
 * Scales images by nearest neighbour, with the destination rows split across threads. scale_image
 * picks a band count from the processor count and the source size, and fills the shared
 * scaler_parameters. It then launches workers in slots 1 to bands − 1, scales band 0 itself and
 * joins each worker. Bands write disjoint destination rows, so the workers share only the
 * parameters, which they read. scaler_worker_for turns a runtime slot into a compile-time
 * instantiation, because a thread entry gets no band argument.
 */
#include "video/scale_image.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "core/build_config.h"

namespace {

constexpr int pixel_size = 3;
constexpr int max_bands = 8;

// Filled by the calling thread before it starts the workers, which only
// read it.
struct ScalerParameters {
    const std::uint8_t* source;
    int source_width;
    int source_height;
    std::uint8_t* destination;
    int destination_width;
    int destination_height;
    int bands;
};
ScalerParameters scaler_parameters;

// Destination rows y with y mod bands = band.
void scale_band(const ScalerParameters& p, int band) {
    const scale_real row_step = scale_real(p.source_height) / scale_real(p.destination_height);
    const scale_real column_step = scale_real(p.source_width) / scale_real(p.destination_width);
    for (int y = band; y < p.destination_height; y += p.bands) {
        // Truncation takes the source row at or below the exact position: 512 source rows onto 48
        // destination rows gives a step of about 10.67, so row 4 reads source row 42.
        const auto sy = static_cast<std::int64_t>(scale_real(y) * row_step);
        std::uint8_t* out = p.destination + std::size_t{pixel_size} * y * p.destination_width;
        for (int x = 0; x < p.destination_width; ++x) {
            const auto sx = static_cast<std::int64_t>(scale_real(x) * column_step);
            if (sx >= p.source_width || sy >= p.source_height) continue;
            std::memcpy(out + pixel_size * x, p.source + pixel_size * (sy * p.source_width + sx), pixel_size);
        }
    }
}

// The worker in slot Band scales band Band.
template <int Band>
void* scaler_worker(void*) {
    scale_band(scaler_parameters, Band);
    return nullptr;
}

template <int... Bands>
constexpr thread_entry scaler_worker_for(int band, std::integer_sequence<int, Bands...>) {
    constexpr thread_entry entries[] = {scaler_worker<Bands>...};
    return entries[band];
}

}  // namespace

int scaler_band_count(long processors, std::int64_t source_pixels) {
    // A source of 100,000 pixels gets 2 bands; 1024 × 512 (524,288 pixels) on 6 processors gets 6.
    // The cap of max_bands matches the size of the worker table.
    if (processors < 2 || source_pixels <= 16383) return 1;
    if (source_pixels <= 147455) return 2;
    if (source_pixels <= 262143) return processors < 4 ? static_cast<int>(processors) : 4;
    return processors < max_bands ? static_cast<int>(processors) : max_bands;
}

void scale_image(const std::uint8_t* source, int sw, int sh, int dw, int dh, std::uint8_t* destination,
                 long processors) {
    if (!source || !destination) return;
    const int bands = scaler_band_count(processors, std::int64_t{sw} * sh);
    scaler_parameters = {source, sw, sh, destination, dw, dh, bands};
    for (int slot = 1; slot < bands; ++slot)
        launch_thread(slot, scaler_worker_for(slot, std::make_integer_sequence<int, max_bands>{}));
    scale_band(scaler_parameters, 0);
    // An empty slot means its worker never started: its band is done here.
    for (int slot = 1; slot < bands; ++slot)
        if (!join_thread(slot)) scale_band(scaler_parameters, slot);
}
