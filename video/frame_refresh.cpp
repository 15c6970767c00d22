/*
 * Decides on each video tick whether the packed frame needs refilling, and refills it from the
 * guest framebuffer. refresh_packed_frame counts the tick and compares the shared frame word with
 * the one last copied. It grows the buffer through ensure_packed_frame, and only after that
 * succeeds records the word and resets the counter. copy_framebuffer then keeps the first three
 * bytes of each 4-byte guest pixel. The 256 spare bytes past the recorded capacity let every pixel
 * be stored as a whole 4-byte write.
 */
#include "video/frame_refresh.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/build_config.h"
#include "core/guest_memory.h"
#include "core/memory_map.h"

namespace {

constexpr std::int64_t packed_frame_spare = 256;

}  // namespace

bool ensure_packed_frame(PackedFrame& packed, std::int64_t w, std::int64_t h) {
    const std::int64_t needed = 4 * w * h;
    if (packed.capacity >= needed) return true;
    // Keeps needed plus the spare within int32, so capacity can hold it; 1024 × 512 needs
    // 2,097,152 bytes and allocates 2,097,408.
    if (needed > std::numeric_limits<std::int32_t>::max() - packed_frame_spare) return false;
    auto* grown = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(needed + packed_frame_spare)));
    if (!grown) return false;
    std::free(packed.bytes);
    packed.bytes = grown;
    packed.capacity = static_cast<std::int32_t>(needed);
    return true;
}

void copy_framebuffer(std::uint8_t* packed, std::int64_t w, std::int64_t h) {
    const std::uint8_t* pixel = guest_memory + framebuffer_address;
    const std::int64_t count = w * h;
    // Whole 4-byte pixels moved 3 bytes apart: each store's fourth byte is
    // overwritten by the next pixel, the last one lands in the spare room.
    for (std::int64_t i = 0; i < count; ++i) load_guest_bytes(packed + 3 * i, pixel + 4 * i, 4);
}

bool refresh_packed_frame(RefreshState& state, PackedFrame& packed, std::int64_t w, std::int64_t h) {
    ++state.tick_counter;
    const std::int64_t frame = load_shared_word(frame_word);
    if (frame == state.last_frame_word && state.tick_counter <= forced_redraw_ticks) return false;
    if (!ensure_packed_frame(packed, w, h)) return false;
    state.last_frame_word = frame;
    state.tick_counter = 0;
    copy_framebuffer(packed.bytes, w, h);
    return true;
}
