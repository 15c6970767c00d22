#include "tools/sqasm/listing.h"

#include <algorithm>
#include <cstdio>

std::string format_listing(const std::vector<ListedLine>& listed, const std::vector<std::uint8_t>& image) {
    std::string out;
    char text[64];
    for (const ListedLine& l : listed) {
        std::snprintf(text, sizeof text, "%08llX ", static_cast<unsigned long long>(l.address));
        out += text;
        std::string bytes;
        for (std::uint64_t i = 0; i < l.size && i < 24; ++i) {
            if (i % 8 == 0) bytes += ' ';
            std::snprintf(text, sizeof text, "%02X", image[l.address + i]);
            bytes += text;
        }
        if (l.size > 24) bytes += " ...";
        bytes.resize(std::max<std::size_t>(bytes.size(), 51), ' ');
        out += bytes + "  " + std::string(static_cast<std::size_t>(l.depth), '+') + l.text + "\n";
    }
    return out;
}
