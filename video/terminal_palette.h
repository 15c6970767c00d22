// The terminal renderer's 16 reference colours and the choice of the nearest
// one for a cell.
#pragma once

#include <cstdint>

#include "core/build_config.h"

struct PaletteEntry {
    float red;
    float green;
    float blue;
    const char* background;  // the ANSI background sequence it selects
};

inline constexpr int palette_size = 16;
extern const PaletteEntry terminal_palette[palette_size];

// The entry nearest to the colour (components 0 to 1) by L1 distance; of
// entries at equal distance the lowest index.
int match_palette(scale_real red, scale_real green, scale_real blue);

// The entry for a packed pixel (red, green, blue bytes; each component is
// the byte divided by 255).
int palette_entry_for_pixel(const std::uint8_t* rgb);
