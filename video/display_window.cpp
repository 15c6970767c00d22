#include "video/display_window.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

Display* input_connection = nullptr;
Display* window_connection = nullptr;
Window display_window = 0;
Atom delete_window_atom = 0;

namespace {

constexpr char connection_error[] = "X11 kapcsolathiba.\n";

void report_connection_error() {
    if (write(STDERR_FILENO, connection_error, sizeof connection_error - 1) < 0) {
        // Nothing more can be done about a lost message.
    }
}

// A lost X connection ends the process with status 1, as Xlib's own handler
// does. That handler calls exit, which runs the X libraries' destructors while
// the other threads are still inside Xlib and can crash on the way out; this
// one ends the process without them. The data files are written unbuffered,
// and standard output is flushed first. Both connections may fail at once:
// the first thread to get here ends the process, any other waits for that.
int end_on_lost_connection(Display*) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) pause();
    report_connection_error();
    std::fflush(stdout);
    _exit(EXIT_FAILURE);
}

}  // namespace

WindowPosition centred_position(int screen_width, int screen_height, int width, int height) {
    return {screen_width / 2 - width / 2, screen_height / 2 - height / 2};
}

void create_window(std::int32_t width, std::int32_t height) {
    if (!open_window(width, height)) report_connection_error();
}

bool open_window(std::int32_t width, std::int32_t height) {
    window_width = width;
    window_height = height;
    XSetIOErrorHandler(end_on_lost_connection);
    if (!input_connection) input_connection = XOpenDisplay(nullptr);
    if (!window_connection) window_connection = XOpenDisplay(nullptr);
    if (!input_connection || !window_connection) {
        // A window connection without a window would leave the video thread
        // with nothing to draw on; without it the terminal renderer takes over.
        if (window_connection) {
            XCloseDisplay(window_connection);
            window_connection = nullptr;
        }
        return false;
    }
    int screen = DefaultScreen(window_connection);
    WindowPosition at = centred_position(DisplayWidth(window_connection, screen),
                                         DisplayHeight(window_connection, screen), width, height);
    display_window = XCreateSimpleWindow(window_connection, RootWindow(window_connection, screen), at.x, at.y,
                                         static_cast<unsigned>(width), static_cast<unsigned>(height), 1,
                                         WhitePixel(window_connection, screen), BlackPixel(window_connection, screen));
    XMapWindow(window_connection, display_window);
    XFlush(window_connection);
    delete_window_atom = XInternAtom(window_connection, "WM_DELETE_WINDOW", True);
    XSetWMProtocols(window_connection, display_window, &delete_window_atom, 1);
    return true;
}

void set_window_title(const std::string& title) {
    if (!window_connection || !display_window) return;
    XStoreName(window_connection, display_window, title.c_str());
    Atom utf8 = XInternAtom(window_connection, "UTF8_STRING", False);
    Atom net_name = XInternAtom(window_connection, "_NET_WM_NAME", False);
    XChangeProperty(window_connection, display_window, net_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(window_connection);
}

WindowSize query_window_size() {
    if (!window_connection || !display_window) return {0, 0};
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) return {0, 0};
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    Status ok = XGetGeometry(probe, display_window, &root, &x, &y, &width, &height, &border, &depth);
    XCloseDisplay(probe);
    if (!ok) return {0, 0};
    return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}
