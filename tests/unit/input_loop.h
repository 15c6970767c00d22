// The input thread's loop without its sleeps and X calls, over a private
// guest memory: tests feed it synthetic events poll by poll and play the
// guest that takes key codes.
#pragma once

#include <gtest/gtest.h>

#include <X11/X.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "input/input_events.h"
#include "tests/support/guest_buffer.h"
#include "video/window_state.h"

class InputLoop : public ::testing::Test {
protected:
    GuestBuffer memory;
    std::uint8_t* saved = guest_memory;
    InputState state;
    std::deque<InputEvent> queue;  // events the X server has queued

    void SetUp() override {
        guest_memory = memory.bytes;
        window_width = 1024;
        window_height = 512;
        close_request_flag = 0;
    }
    void TearDown() override {
        guest_memory = saved;
        close_request_flag = 0;
    }

    // The test's keyboard map: each keysym (the key's unshifted one) is one
    // X key, numbered from 8 as the server does.
    std::map<unsigned long, std::uint8_t> keycodes;
    std::uint8_t keycode_of(unsigned long keysym) {
        return keycodes.try_emplace(keysym, static_cast<std::uint8_t>(8 + keycodes.size())).first->second;
    }

    // A key whose string lookup gives `byte` (or nothing when byte is -1).
    InputEvent key(int type, unsigned long keysym, int byte) {
        InputEvent event{type, keycode_of(keysym), keysym};
        if (byte >= 0) {
            event.looked_up_count = 1;
            event.looked_up_byte = static_cast<std::uint8_t>(byte);
        }
        return event;
    }
    InputEvent press(unsigned long keysym, int byte = -1) { return key(KeyPress, keysym, byte); }
    InputEvent release(unsigned long keysym, int byte = -1) { return key(KeyRelease, keysym, byte); }
    InputEvent letter_press(char c) { return press(static_cast<unsigned char>(c), static_cast<unsigned char>(c)); }
    InputEvent letter_release(char c) { return release(static_cast<unsigned char>(c), static_cast<unsigned char>(c)); }
    static InputEvent button(int type, unsigned number) {
        InputEvent event{type};
        event.button = number;
        return event;
    }
    static InputEvent motion(int x, int y) {
        InputEvent event{MotionNotify};
        event.x = x;
        event.y = y;
        return event;
    }

    void queue_events(const std::vector<InputEvent>& events) { queue.insert(queue.end(), events.begin(), events.end()); }

    // One poll over what is queued, in the order of a real poll.
    void poll() {
        begin_poll(state);
        for (int count = 0; count < 128 && !queue.empty(); ++count) {
            InputEvent event = queue.front();
            queue.pop_front();
            if (handle_input_event(state, event)) return;
        }
    }

    // The loop's steps after the poll; the key register wait is the test's
    // own guest, which has or has not taken the last code.
    void after_poll() {
        publish_position(state.mouse);
        publish_buttons(state.mouse);
        apply_wheel_steps(state.mouse);
        check_modifier_release(state.keyboard);
        serve_close_request();
        if (!key_register_full()) deliver_key(state.keyboard);
    }

    void iteration(const std::vector<InputEvent>& events = {}) {
        queue_events(events);
        poll();
        after_poll();
    }

    std::int64_t key_register() const { return memory.word(key_register_word); }

    // The guest takes the code in the key register (0 when it is empty).
    std::int64_t take() {
        std::int64_t code = key_register();
        memory.set_word(key_register_word, 0);
        return code;
    }

    // One iteration with the guest taking promptly afterwards.
    std::int64_t delivered(const std::vector<InputEvent>& events = {}) {
        iteration(events);
        return take();
    }
};
