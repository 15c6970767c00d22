#include "video/terminal_renderer.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#include "video/scale_image.h"
#include "video/terminal_palette.h"

namespace {

constexpr char cursor_home[] = "\33[1;1H";
constexpr char bold[] = "\33[1m";

// One pixel per cell, remade whenever the cell count changes.
std::uint8_t* cell_image = nullptr;
std::int64_t cell_count = -1;

// Null when the buffer cannot be had; the count is then forgotten so that
// the next frame tries again (the video thread must keep ticking to see a
// power-off, so it never waits here).
std::uint8_t* cell_image_for(int cols, int rows) {
    const std::int64_t count = std::int64_t{cols} * rows;
    if (count == cell_count) return cell_image;
    std::free(cell_image);
    cell_image = nullptr;
    cell_count = -1;
    std::size_t bytes;
    if (__builtin_mul_overflow(std::size_t(cols), std::size_t(rows), &bytes) ||
        __builtin_mul_overflow(bytes, std::size_t{3}, &bytes))
        return nullptr;
    cell_image = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (cell_image) cell_count = count;
    return cell_image;
}

}  // namespace

TerminalSize terminal_size(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return {0, 0};
    return {size.ws_col, size.ws_row};
}

void write_terminal_frame(std::FILE* out, const std::uint8_t* cells, int cols, int rows) {
    std::fputs(cursor_home, out);
    const std::int64_t count = std::int64_t{cols} * rows;
    for (std::int64_t cell = 0; cell < count; ++cell) {
        std::fputs(bold, out);
        std::fputs(terminal_palette[palette_entry_for_pixel(cells + 3 * cell)].background, out);
        std::fputc(' ', out);
    }
}

void render_terminal_frame(const std::uint8_t* packed, int frame_width, int frame_height) {
    const TerminalSize size = terminal_size(STDIN_FILENO);
    if (size.cols <= 1 || size.rows <= 1) return;
    std::uint8_t* cells = cell_image_for(size.cols, size.rows);
    if (!cells) return;
    scale_image(packed, frame_width, frame_height, size.cols, size.rows, cells);
    write_terminal_frame(stdout, cells, size.cols, size.rows);
}
