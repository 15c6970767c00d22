// Nearest-neighbour scaling of 3-byte-pixel images for the terminal
// renderer, with the rows dealt round-robin to band workers in thread-table
// slots 1 to 7.
#pragma once

#include <cstdint>

#include "core/thread_table.h"

// Threads (calling thread included) that share the rows for a source of
// this many pixels.
int scaler_band_count(long processors, std::int64_t source_pixels);

// Scales source (sw × sh) into destination (dw × dh, 3 × dw × dh bytes).
// Does nothing when either image is missing.
void scale_image(const std::uint8_t* source, int sw, int sh, int dw, int dh, std::uint8_t* destination,
                 long processors = configured_processors());
