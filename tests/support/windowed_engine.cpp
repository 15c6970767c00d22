/*
 * Drives an engine process inside a private Xvfb server with synthetic XTest input. Construction
 * starts the server and opens the test's own connection to it. start launches the engine on that
 * display, focuses its only window and waits until the mouse word reads -1.0. Each input method
 * syncs after sending, so the server has handled the event before the method returns. The methods
 * that use window_ dereference it, so start or focus_window must come first.
 */
#include "tests/support/windowed_engine.h"

#include <X11/extensions/XTest.h>

#include <cstdint>
#include <stdexcept>

#include "tests/support/guest_map.h"
#include "tests/support/polling.h"

namespace system_test {

namespace {

// The mouse words before any motion: -1.0 in signed 32.32.
constexpr std::int64_t minus_one_fixed = static_cast<std::int64_t>(0xFFFFFFFF00000000);

}  // namespace

// server_ is declared before x_, so the server is running before x_ connects to its display name.
WindowedEngine::WindowedEngine() : server_(1280, 1024), x_(server_.display()) {
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(x_.get(), &event_base, &error_base, &major, &minor))
        throw std::runtime_error("no XTEST on the test server");
    // Auto-repeat is a server-wide keyboard setting, so it also holds for the engine's own
    // connection.
    XAutoRepeatOff(x_.get());
    XSync(x_.get(), False);
}

void WindowedEngine::start(const EngineTree& tree) {
    LaunchOptions options;
    options.display = server_.display();
    engine_.emplace(tree, options);
    focus_window();
    // The word reads minus_one_fixed only once the engine's input thread has run, so a timeout
    // means it never started.
    if (!engine_->wait_for_word(guest_map::mouse_x_word, minus_one_fixed, startup_deadline))
        throw std::runtime_error("input thread did not start");
}

void WindowedEngine::focus_window() {
    window_ = wait_for_only_window(x_);
    if (!window_) throw std::runtime_error("no window");
    // XSync makes the focus change take effect before any fake key event is sent.
    XSetInputFocus(x_.get(), *window_, RevertToPointerRoot, CurrentTime);
    XSync(x_.get(), False);
}

KeyCode WindowedEngine::keycode(KeySym keysym) const {
    KeyCode code = XKeysymToKeycode(x_.get(), keysym);
    if (!code) throw std::runtime_error("keysym without keycode");
    return code;
}

void WindowedEngine::key(KeyCode code, bool down) {
    XTestFakeKeyEvent(x_.get(), code, down, CurrentTime);
    XSync(x_.get(), False);
}

void WindowedEngine::button(unsigned number, bool down) {
    XTestFakeButtonEvent(x_.get(), number, down, CurrentTime);
    XSync(x_.get(), False);
}

void WindowedEngine::point_at(int x, int y) {
    Window child;
    int root_x, root_y;
    // The window-relative point becomes root coordinates, because XTest motion is absolute on the
    // screen; -1 below selects the current screen.
    XTranslateCoordinates(x_.get(), *window_, x_.root(), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(x_.get(), -1, root_x, root_y, CurrentTime);
    XSync(x_.get(), False);
}

void WindowedEngine::request_close() {
    Display* d = x_.get();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = *window_;
    // With only_if_exists False, the atoms are created when missing, so the message type is never
    // None.
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    // The second data word is the timestamp, as a window manager sends it.
    close.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends it to the window's creator, as a window
    // manager's request goes.
    XSendEvent(d, *window_, False, NoEventMask, &close);
    XSync(d, False);
}

}  // namespace system_test
