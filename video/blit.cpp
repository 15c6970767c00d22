#include "video/blit.h"

#include <X11/Xutil.h>

#include <cstddef>
#include <cstdlib>

#include "core/thread_table.h"
#include "video/display_window.h"
#include "video/frame_conversion.h"

namespace {

std::uint8_t* image_buffer = nullptr;
std::int64_t image_buffer_pixels = 0;

}  // namespace

std::uint8_t* image_buffer_for(int cols, int rows) {
    const std::int64_t pixels = std::int64_t{cols} * rows;
    if (image_buffer && pixels == image_buffer_pixels) return image_buffer;
    std::free(image_buffer);
    image_buffer = nullptr;
    image_buffer_pixels = 0;
    // Two spare rows and columns beyond the 4 × cols × rows the image uses.
    std::size_t bytes;
    if (__builtin_mul_overflow(std::size_t(cols) + 2, std::size_t(rows) + 2, &bytes) ||
        __builtin_mul_overflow(bytes, std::size_t{4}, &bytes))
        return nullptr;
    image_buffer = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (image_buffer) image_buffer_pixels = pixels;
    return image_buffer;
}

void blit_frame(int frame_width, int frame_height, const std::uint8_t* packed, Display* connection, Visual* visual,
                Window window, int x, int y) {
    if (frame_width <= 0 || frame_height <= 0 || !connection || !window_connection || !display_window) return;
    const WindowSize measured = query_window_size();
    if (measured.width <= 0 || measured.height <= 0) return;
    window_width = measured.width;
    window_height = measured.height;

    std::uint8_t* image = image_buffer_for(measured.width, measured.height);
    if (!image) return;
    const BlitJob job{packed, frame_width, frame_height, image, measured.width, measured.height};
    if (frame_width == measured.width && frame_height == measured.height)
        convert_unscaled(job, configured_processors());
    else
        convert_scaled(job, configured_processors());

    const auto width = static_cast<unsigned>(measured.width);
    const auto height = static_cast<unsigned>(measured.height);
    XImage* wrapped =
        XCreateImage(connection, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(image), width, height, 32, 0);
    if (!wrapped) return;
    XPutImage(connection, window, DefaultGC(connection, 0), wrapped, 0, 0, x, y, width, height);
    // Xlib sends a large image in pieces and may keep the last one buffered;
    // without a flush the bottom rows would wait for the next redraw.
    XFlush(connection);
    // The buffer stays for the next redraw; only the header goes.
    wrapped->data = nullptr;
    XDestroyImage(wrapped);
}
