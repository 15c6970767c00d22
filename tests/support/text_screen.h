// The text library's console read back from guest memory: each cell is
// checked pixel by pixel against the font's glyph doubled in size, and the
// screen turned into lines of text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_map.h"
#include "tests/support/guest_buffer.h"

inline constexpr std::uint32_t text_background = 0x202438;
inline constexpr std::uint32_t text_white_pixel = 0xE8E8E8;

struct TextScreen {
    const GuestBuffer& memory;
    std::uint64_t glyphs;  // the font: the address of the label text_font_glyphs
    int width;             // the words text_width, text_rows and text_cols
    int rows;
    int cols;

    std::uint32_t pixel(int x, int y) const {
        std::uint64_t a = framebuffer_address + 4 * (static_cast<std::uint64_t>(y) * width + x);
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(memory.word(a)) >> 40);  // red, green, blue; the fourth byte unused
    }

    // The font's glyph for a code: 8 rows, row 0 in the top byte.
    std::uint64_t glyph(int code) const {
        return static_cast<std::uint64_t>(memory.word(glyphs + 8 * static_cast<std::uint64_t>(code)));
    }

    // Whether the cell at (row, col) shows exactly the glyph `bits` in
    // `colour`: each font bit a 2 x 2 block, blank rows above and below.
    bool cell_shows(int row, int col, std::uint64_t bits, std::uint32_t colour) const {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 16; ++x) {
                bool on = y >= 2 && y < 18 && (bits >> (63 - 8 * ((y - 2) / 2) - x / 2) & 1);
                if (pixel(16 * col + x, 20 * row + y) != (on ? colour : text_background)) return false;
            }
        return true;
    }

    // The screen as lines of text in white, trailing blanks left out; a
    // cell that shows no glyph of the font reads '#'.
    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        for (int row = 0; row < rows; ++row) {
            std::string line;
            for (int col = 0; col < cols; ++col) {
                char c = '#';
                for (int code = 32; code < 128 && c == '#'; ++code) {
                    if (cell_shows(row, col, glyph(code), text_white_pixel)) c = static_cast<char>(code);
                }
                line += c;
            }
            lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
};
