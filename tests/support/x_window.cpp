/*
 * Reads an X server's state from the test side: which top-level windows are mapped, their geometry
 * and their pixels. XConnection owns a Display and installs a silent error handler, so requests
 * about vanished windows fail instead of ending the process. wait_for_only_window polls
 * mapped_top_level_windows. read_pixels turns pixels of any TrueColor-style visual into 0xRRGGBB
 * through the image's channel masks.
 */
#include "tests/support/x_window.h"

#include <X11/Xutil.h>

#include <stdexcept>

namespace system_test {

namespace {

// Returning 0 ignores the error, where Xlib's default handler would exit; XSetErrorHandler is
// process-wide, so this also covers other connections.
int record_error(Display*, XErrorEvent*) { return 0; }

// Shifts a channel masked out of a pixel down to 8 bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    // A zero mask gives 0, which also keeps ctzl away from its undefined zero input.
    if (mask == 0) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long value = (pixel & mask) >> shift;
    unsigned long max = mask >> shift;
    // Scales to 0..255: for mask 0xF800, shift is 11 and max is 31, so value 31 gives 255 and
    // value 16 gives 131.
    return static_cast<std::uint32_t>(value * 255 / max);
}

}  // namespace

XConnection::XConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) throw std::runtime_error("cannot connect to X display " + display);
    XSetErrorHandler(record_error);
}

XConnection::~XConnection() { XCloseDisplay(display_); }

std::vector<Window> mapped_top_level_windows(const XConnection& x) {
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> mapped;
    // On failure no list was allocated and the result is empty.
    if (!XQueryTree(x.get(), x.root(), &root, &parent, &children, &count)) return mapped;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window destroyed since the query fails here and is skipped; IsViewable leaves out
        // unmapped windows.
        if (XGetWindowAttributes(x.get(), children[i], &attributes) && attributes.map_state == IsViewable)
            mapped.push_back(children[i]);
    }
    if (children) XFree(children);
    return mapped;
}

std::optional<Window> wait_for_only_window(const XConnection& x, std::chrono::milliseconds timeout) {
    std::vector<Window> windows;
    poll_until(
        [&] {
            // The list is fetched again every 20 ms, and the last fetch decides the result, not
            // poll_until's return value.
            windows = mapped_top_level_windows(x);
            return windows.size() == 1;
        },
        timeout, std::chrono::milliseconds(20));
    // At timeout, no window and several windows both give nullopt.
    if (windows.size() != 1) return std::nullopt;
    return windows.front();
}

std::optional<WindowGeometry> window_geometry(const XConnection& x, Window window) {
    Window root;
    WindowGeometry g{};
    unsigned depth;
    if (!XGetGeometry(x.get(), window, &root, &g.x, &g.y, &g.width, &g.height, &g.border_width, &depth))
        return std::nullopt;
    return g;
}

std::vector<std::uint32_t> read_pixels(const XConnection& x, Drawable drawable, int left, int top,
                                       unsigned width, unsigned height) {
    XImage* image = XGetImage(x.get(), drawable, left, top, width, height, AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("XGetImage failed (rectangle outside the drawable?)");
    std::vector<std::uint32_t> pixels;
    // The size_t operand makes the product wide, so it does not wrap in unsigned arithmetic.
    pixels.reserve(std::size_t{width} * height);
    for (unsigned row = 0; row < height; ++row)
        for (unsigned column = 0; column < width; ++column) {
            unsigned long p = XGetPixel(image, static_cast<int>(column), static_cast<int>(row));
            // Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7, whatever the
            // visual's own layout.
            pixels.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                             channel(p, image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

}  // namespace system_test
