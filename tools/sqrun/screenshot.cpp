/*
 * Writes the guest framebuffer as a PNG without a compression library. write_screenshot checks the
 * size and copies the first three bytes of each 4-byte pixel. png_image then emits the signature
 * and the IHDR, IDAT and IEND chunks, each ending with its CRC-32. The IDAT data is a zlib stream
 * of stored deflate blocks made by zlib_stored, ending with the Adler-32 of the raw rows.
 */
#include "tools/sqrun/screenshot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/guest_memory.h"
#include "core/memory_map.h"

namespace {

// Stored deflate blocks carry at most this many bytes each.
constexpr std::size_t stored_block_bytes = 65535;

std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // 0xEDB88320 is the bit-reversed form of 0x04C11DB7, as the reflected CRC needs.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The CRC-32 of PNG chunks (reflected, polynomial 0x04C11DB7).
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count) {
    // The table is built once, on the first call.
    static const std::array<std::uint32_t, 256> table = crc_table();
    std::uint32_t c = 0xFFFFFFFFu;
    // Processes one byte per step through the table, after starting all ones; the final XOR below
    // inverts the result.
    for (std::size_t i = 0; i < count; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// zlib's checksum of the uncompressed data.
std::uint32_t adler32(const std::vector<std::uint8_t>& bytes) {
    constexpr std::uint32_t modulus = 65521;
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        // Reducing at each step keeps both sums below 65521, so neither can overflow.
        a = (a + byte) % modulus;
        b = (b + a) % modulus;
    }
    // b goes in the high half and a in the low half; for no bytes the result is 1.
    return (b << 16) | a;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Big-endian, as PNG and zlib store their numbers.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data, not the length.
    put_u32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
    // The second byte also sets no preset dictionary.
    std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window; 0x7801 is a multiple of 31
    std::size_t at = 0;
    // A do-while, so empty data still gives one final empty block; 150000 bytes give blocks of
    // 65535, 65535 and 18930.
    do {
        std::size_t n = std::min(stored_block_bytes, raw.size() - at);
        bool last = at + n == raw.size();
        // The 3 header bits fill a whole byte, since a stored block's data starts on the next
        // byte.
        out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00
        // LEN goes in little-endian, then NLEN, its ones' complement.
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    put_u32(out, adler32(raw));
    return out;
}

}  // namespace

std::vector<std::uint8_t> png_image(const std::vector<std::uint8_t>& rgb, int width, int height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    put_chunk(out, "IHDR", header);
    // Each row: filter type 0 (none), then its pixels.
    std::vector<std::uint8_t> raw;
    // Each raw row is 1 + 3 × width bytes, so width 640 gives 1921.
    std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        // rgb must hold at least 3 × width × height bytes.
        auto row = rgb.begin() + static_cast<std::ptrdiff_t>(row_bytes * static_cast<std::size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
    }
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

std::string write_screenshot(const std::string& path, std::int64_t width, std::int64_t height) {
    // The guest may have overwritten the size words: only a size whose
    // pixels lie in guest memory is taken.
    constexpr std::int64_t max_pixels = (std::int64_t{guest_memory_size} - framebuffer_address) / 4;
    // Dividing max_pixels by width avoids computing width × height before it is known not to
    // overflow.
    if (width <= 0 || height <= 0 || width > max_pixels || height > max_pixels / width)
        return "the screen size words hold " + std::to_string(width) + " x " + std::to_string(height) +
               ", no framebuffer's size";
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(3 * width * height));
    for (std::int64_t pixel = 0; pixel < width * height; ++pixel) {
        // Each pixel takes 4 bytes; its first three are copied as red, green, blue and the fourth
        // is skipped.
        auto at = static_cast<guest_addr>(framebuffer_address + 4 * pixel);
        for (guest_addr k = 0; k < 3; ++k) rgb.push_back(read_guest_byte(at + k));
    }
    std::vector<std::uint8_t> png = png_image(rgb, static_cast<int>(width), static_cast<int>(height));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    // The stream state is checked after close, so a failed write or close is reported.
    if (!out) return "cannot write " + path + ": " + std::strerror(errno);
    return "";
}
