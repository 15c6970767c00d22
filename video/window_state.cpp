/*
 * Window size and close flag, as atomics shared by window creation, blit and mouse code.
 */
#include "video/window_state.h"

std::atomic<std::int32_t> window_width{0};
std::atomic<std::int32_t> window_height{0};
std::atomic<int> close_request_flag{0};
