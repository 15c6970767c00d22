// Looking at an X server from a test: its top-level windows, their geometry
// and their pixels, over a connection of the test's own.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/polling.h"

namespace system_test {

class XConnection {
public:
    // Connects to `display`; throws when that fails. X protocol errors on
    // this connection are recorded, not fatal (a window may vanish while it
    // is looked at).
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

private:
    Display* display_;
};

// Mapped children of the root window, bottom to top. Without a window
// manager these are the programs' own top-level windows.
std::vector<Window> mapped_top_level_windows(const XConnection& x);

// Waits until exactly one mapped top-level window exists and gives it.
std::optional<Window> wait_for_only_window(const XConnection& x,
                                           std::chrono::milliseconds timeout = startup_deadline);

struct WindowGeometry {
    int x, y;  // outer corner (border included), relative to the parent
    unsigned width, height;  // inside size
    unsigned border_width;
};
std::optional<WindowGeometry> window_geometry(const XConnection& x, Window window);

// Pixels of a rectangle of a drawable as 0xRRGGBB, row by row. The
// rectangle must lie inside the drawable (and, for a window, on the screen);
// read the root window to see a window's border or its parts near the edge.
std::vector<std::uint32_t> read_pixels(const XConnection& x, Drawable drawable, int left, int top,
                                       unsigned width, unsigned height);

}  // namespace system_test
