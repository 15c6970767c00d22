// sqrun --screenshot: the framebuffer as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG image (8-bit RGB, no interlace) of width × height pixels given as
// rows of red, green, blue bytes. Its zlib stream holds stored (not
// compressed) deflate blocks.
std::vector<std::uint8_t> png_image(const std::vector<std::uint8_t>& rgb, int width, int height);

// Writes width × height pixels of the guest framebuffer (its row stride is
// the width, as the window shows it) to path as a PNG. Returns "" or a
// one-line error (also for a size whose pixels do not lie in guest memory).
std::string write_screenshot(const std::string& path, std::int64_t width, std::int64_t height);
