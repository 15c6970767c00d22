/*
 * Holds the framebuffer size the host copies and shows, starting at the defaults;
 * accept_window_size replaces it and writes it to the shared screen size words.
 */
#include "video/framebuffer_size.h"

#include "core/guest_memory.h"
#include "core/memory_map.h"

std::int64_t framebuffer_width = default_framebuffer_width;
std::int64_t framebuffer_height = default_framebuffer_height;

bool accept_window_size(WindowSize measured) {
    if (measured.width <= 16 || measured.height <= 16) return false;
    // The 64-bit product keeps two large int32 sides from overflowing before the compare.
    if (std::int64_t{measured.width} * measured.height > max_framebuffer_pixels) return false;
    framebuffer_width = measured.width;
    framebuffer_height = measured.height;
    store_shared_word(screen_width_word, measured.width);
    store_shared_word(screen_height_word, measured.height);
    return true;
}
