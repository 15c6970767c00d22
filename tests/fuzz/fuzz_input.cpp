// Key and mouse event sequences, as a window could deliver them, through the
// input thread's steps over a private guest memory, with a guest that takes
// key codes and mouse positions at random moments. The key register must
// only ever hold 0 or a code the guest may see, and the button words 0 or 1.
#include <X11/X.h>
#include <X11/keysym.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "input/input_events.h"
#include "tests/support/guest_buffer.h"
#include "video/window_state.h"

namespace {

constexpr int event_types[] = {KeyPress, KeyRelease, ButtonPress, ButtonRelease, MotionNotify, ClientMessage, Expose};

// Keysyms with entries of their own or special handling, beside any value.
constexpr unsigned long keysyms[] = {
    XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Alt_L, XK_Up, XK_Down, XK_Left, XK_Right, XK_Home, XK_End,
    XK_Page_Up, XK_Page_Down, XK_Delete, XK_BackSpace, XK_Tab, XK_Return, XK_Escape, XK_F1, XK_F10, XK_F12,
    XK_KP_0, XK_KP_Enter, XK_Print, XK_Super_L, 0x1F5, 0x1FB, 'a', 'Z', 0xE1, 0xFF};

void fail(const char* what, std::int64_t value) {
    std::fprintf(stderr, "input block broken: %s (%lld)\n", what, static_cast<long long>(value));
    std::abort();
}

InputEvent next_event(FuzzedDataProvider& in) {
    InputEvent event{in.PickValueInArray(event_types)};
    // A few X keys, so that presses and releases meet.
    event.keycode = in.ConsumeIntegralInRange<std::uint8_t>(8, 15);
    event.keysym = in.ConsumeBool() ? in.PickValueInArray(keysyms) : in.ConsumeIntegral<unsigned long>();
    event.looked_up_count = in.ConsumeIntegralInRange(0, 1);
    event.looked_up_byte = in.ConsumeIntegral<std::uint8_t>();
    event.button = in.ConsumeIntegralInRange(0u, 9u);
    // X coordinates are 16-bit; while a button is down they may lie far
    // outside the window.
    event.x = in.ConsumeIntegral<std::int16_t>();
    event.y = in.ConsumeIntegral<std::int16_t>();
    return event;
}

void check_block() {
    // Codes from 256 name keys inside the host; the guest never sees them.
    const std::int64_t key = read_guest_word(key_register_word);
    if (key < 0 || key > 255) fail("key register", key);
    for (guest_addr word : {left_button_word, right_button_word}) {
        const std::int64_t button = read_guest_word(word);
        if (button != 0 && button != 1) fail("button word", button);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static GuestBuffer memory;
    guest_memory = memory.bytes;
    std::memset(memory.bytes + input_block_address, 0, input_block_end + 1 - input_block_address);
    close_request_flag = 0;

    FuzzedDataProvider in(data, size);
    // A window of any size X can report.
    window_width = in.ConsumeIntegralInRange<std::int32_t>(1, std::numeric_limits<std::uint16_t>::max());
    window_height = in.ConsumeIntegralInRange<std::int32_t>(1, std::numeric_limits<std::uint16_t>::max());
    InputState state;
    while (in.remaining_bytes() > 0) {
        begin_poll(state);
        for (int count = in.ConsumeIntegralInRange(0, 8); count > 0; --count)
            if (handle_input_event(state, next_event(in))) break;
        publish_position(state.mouse);
        publish_buttons(state.mouse);
        apply_wheel_steps(state.mouse);
        check_modifier_release(state.keyboard);
        serve_close_request();
        if (!key_register_full()) deliver_key(state.keyboard);
        check_block();
        if (in.ConsumeBool()) write_guest_word(key_register_word, 0);
        if (in.ConsumeBool()) {
            write_guest_word(mouse_x_word, 0);
            write_guest_word(mouse_y_word, 0);
        }
    }
    return 0;
}
