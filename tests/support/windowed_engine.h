// A deliverable in the window of a private X server (Xvfb with the XTest
// extension), driven with real key, pointer and button events. The server's
// key auto-repeat is off, so one press gives one key code.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "tests/support/engine_process.h"
#include "tests/support/engine_tree.h"
#include "tests/support/x_window.h"
#include "tests/support/xvfb_server.h"

namespace system_test {

class WindowedEngine {
public:
    // Starts a 1280 x 1024 server; throws when it has no XTest.
    WindowedEngine();

    // Starts the tree's program on the server (change the server's keyboard
    // map before this: the program reads it once). Returns once the window
    // has the keyboard focus and the input thread's first iteration has
    // selected the window's events.
    void start(const EngineTree& tree);
    // For a program started otherwise on display_name(): waits for its only
    // window and gives it the keyboard focus.
    void focus_window();

    const std::string& display_name() const { return server_.display(); }

    EngineProcess& engine() { return *engine_; }
    const RemoteGuestMemory& memory() { return engine_->guest_memory(); }
    Display* display() const { return x_.get(); }
    const XConnection& x() const { return x_; }
    Window window() const { return *window_; }

    // The keycode the server gives the keysym; throws when there is none.
    KeyCode keycode(KeySym keysym) const;
    // Each event is in the program's queue when these return.
    void key(KeyCode code, bool down);
    void button(unsigned number, bool down);
    // Moves the pointer to a pixel of the window's inside.
    void point_at(int x, int y);
    // Asks to close the window as a window manager does (WM_PROTOCOLS with
    // WM_DELETE_WINDOW, delivered to the window's creator).
    void request_close();

private:
    XvfbServer server_;
    XConnection x_;
    std::optional<EngineProcess> engine_;
    std::optional<Window> window_;
};

}  // namespace system_test
