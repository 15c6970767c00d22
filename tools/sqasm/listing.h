// The listing: each line's address, the bytes it laid out and its source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ListedLine {
    std::uint64_t address;
    std::uint64_t size;
    int depth;  // macro expansion depth
    std::string text;
};

std::string format_listing(const std::vector<ListedLine>& listed, const std::vector<std::uint8_t>& image);
