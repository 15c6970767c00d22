#include "video/terminal_palette.h"

#include <cmath>

namespace {

constexpr float dim = 0.3f;       // 0x3E99999A
constexpr float dim_half = 0.2f;  // 0x3E4CCCCD

// The L1 distance, rounded to single precision before it is compared.
float palette_distance(const PaletteEntry& entry, scale_real red, scale_real green, scale_real blue) {
    return static_cast<float>(palette_sum_real(std::abs(entry.red - red)) +
                              palette_sum_real(std::abs(entry.green - green)) +
                              palette_sum_real(std::abs(entry.blue - blue)));
}

}  // namespace

// Entry k and entry k + 8 select the same background, k mod 8.
//
// Entry 8 is a dark grey (0.2 in each component). Its background is black,
// so greys darker than about a quarter of full intensity show black instead
// of the light "\33[47m" that the dim grey of entry 7 would give them. It
// stays far enough from mid grey (128, 128, 128), which keeps entry 7, and
// from the dark reds around (38, 0, 0), which keep choosing between black
// and entry 1.
const PaletteEntry terminal_palette[palette_size] = {
    {0, 0, 0, "\33[40m"},
    {dim, 0, 0, "\33[41m"},
    {0, dim, 0, "\33[42m"},
    {dim, dim_half, 0, "\33[43m"},
    {0, 0, dim, "\33[44m"},
    {dim, 0, dim, "\33[45m"},
    {0, dim, dim, "\33[46m"},
    {dim, dim, dim, "\33[47m"},
    {dim_half, dim_half, dim_half, "\33[40m"},
    {1, 0, 0, "\33[41m"},
    {0, 1, 0, "\33[42m"},
    {1, 0.5f, 0, "\33[43m"},
    {0, 0, 1, "\33[44m"},
    {1, 0, 1, "\33[45m"},
    {0, 1, 1, "\33[46m"},
    {1, 1, 1, "\33[47m"},
};

int match_palette(scale_real red, scale_real green, scale_real blue) {
    int best = 0;
    float best_distance = palette_distance(terminal_palette[0], red, green, blue);
    for (int k = 1; k < palette_size; ++k) {
        const float distance = palette_distance(terminal_palette[k], red, green, blue);
        if (distance < best_distance) {
            best = k;
            best_distance = distance;
        }
    }
    return best;
}

int palette_entry_for_pixel(const std::uint8_t* rgb) {
    const scale_real full = 255;
    return match_palette(scale_real(rgb[0]) / full, scale_real(rgb[1]) / full, scale_real(rgb[2]) / full);
}
