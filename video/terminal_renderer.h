// The terminal renderer: without a window, each redraw paints the packed
// frame on the terminal as one coloured space per character cell.
#pragma once

#include <cstdint>
#include <cstdio>

struct TerminalSize {
    int cols;
    int rows;
};

// The size in cells of the terminal on fd; (0, 0) when fd is no terminal.
TerminalSize terminal_size(int fd);

// Writes one frame for a cell image (3 bytes per cell, rows top to bottom):
// "\33[1;1H", then for every cell bold, its background and a space; nothing
// else, no flush.
void write_terminal_frame(std::FILE* out, const std::uint8_t* cells, int cols, int rows);

// Paints the W × H packed frame on standard output at the size of the
// terminal on standard input; prints nothing when that size is unusable.
void render_terminal_frame(const std::uint8_t* packed, int frame_width, int frame_height);
