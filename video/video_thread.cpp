#include "video/video_thread.h"

#include <unistd.h>

#include <cstdlib>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "video/blit.h"
#include "video/display_window.h"
#include "video/frame_refresh.h"
#include "video/framebuffer_size.h"
#include "video/terminal_renderer.h"

namespace {

constexpr useconds_t tick_sleep_us = 9000;

void show_frame(const std::uint8_t* packed, int w, int h) {
    if (!window_connection) {
        render_terminal_frame(packed, w, h);
        return;
    }
    // Only the window manager's close request arrives on this connection
    // (no events are selected here); one event per redraw is enough.
    if (XPending(window_connection)) {
        XEvent event;
        XNextEvent(window_connection, &event);
        if (event.type == ClientMessage) close_request_flag = 1;
    }
    blit_frame(w, h, packed, window_connection, DefaultVisual(window_connection, 0), display_window, 0, 0);
}

[[noreturn]] void refresh_loop(bool end_at_power_off) {
    RefreshState state;
    PackedFrame packed;
    for (;;) {
        if (window_connection && display_window) accept_window_size(query_window_size());
        store_shared_word(screen_depth_word, screen_depth_value);
        store_shared_word(screen_const2_word, screen_const2_value);
        usleep(tick_sleep_us);
        // Accepted sizes fit in guest memory, so they fit in an int as well.
        if (refresh_packed_frame(state, packed, framebuffer_width, framebuffer_height))
            show_frame(packed.bytes, static_cast<int>(framebuffer_width), static_cast<int>(framebuffer_height));
        if (end_at_power_off && load_shared_word(core_state_word(0)) == core_state_power_off)
            std::exit(EXIT_SUCCESS);
    }
}

}  // namespace

void* video_thread(void*) { refresh_loop(true); }

void* refresh_only_video_thread(void*) { refresh_loop(false); }
