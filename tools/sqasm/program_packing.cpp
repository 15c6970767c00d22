/*
 * Packs and unpacks the two variable-length parts of a program file. In the image coding, a byte
 * below 0x80 starts n+1 literal bytes. A byte of 0x80 or more is a back copy of (byte - 0x80 +
 * program_copy_min) bytes, followed by a two-byte big-endian distance. pack_image finds copies
 * through hash chains over three-byte prefixes, and unpack_image replays the tokens with bounds
 * checks. Relocation offsets are written as gaps in base 128, most significant group first, with
 * the high bit marking that more groups follow.
 */
#include "tools/sqasm/program_packing.h"

#include <algorithm>
#include <array>

#include "guest/sqos/program_format.h"

namespace {

constexpr std::size_t min_copy = program_copy_min;
// One copy token holds 0 to 127 above 0x80, so copy lengths run from min_copy to min_copy + 127.
// The distance must fit in two bytes.
constexpr std::size_t max_copy = program_copy_min + 127;
constexpr std::size_t max_distance = 65535;
constexpr std::size_t hash_bits = 16;
constexpr int chain_depth = 32;

// Packs three bytes into a 24-bit value, multiplies by a fixed odd constant and keeps the top
// hash_bits bits. The caller must ensure that at + 2 is inside the image.
std::size_t hash3(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = (std::uint32_t{b[at]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at + 2];
    return (v * 2654435761u) >> (32 - hash_bits);
}

// Splits a literal run into pieces of at most 128 bytes, so the count byte n - 1 stays below 0x80.
// For example, 300 bytes are written as runs of 128, 128 and 44.
void flush_literals(std::string& out, const std::vector<std::uint8_t>& image, std::size_t from, std::size_t to) {
    while (from < to) {
        std::size_t n = std::min<std::size_t>(to - from, 128);
        out += static_cast<char>(n - 1);
        out.append(reinterpret_cast<const char*>(image.data() + from), n);
        from += n;
    }
}

}  // namespace

// Greedy: at each place the longest earlier copy among the last few places
// with the same three bytes, else a literal byte.
std::string pack_image(const std::vector<std::uint8_t>& image) {
    std::string out;
    // head holds the newest position for each hash value, and previous links each position to the
    // one before it with the same hash; -1 ends a chain.
    std::vector<std::int64_t> head(std::size_t{1} << hash_bits, -1);
    std::vector<std::int64_t> previous(image.size(), -1);
    std::size_t literal_start = 0, at = 0;
    auto insert = [&](std::size_t p) {
        // Positions with fewer than three bytes left are not hashed, since hash3 would read past
        // the end.
        if (p + 3 > image.size()) return;
        std::size_t h = hash3(image, p);
        previous[p] = head[h];
        head[h] = static_cast<std::int64_t>(p);
    };
    while (at < image.size()) {
        std::size_t best_length = 0, best_distance = 0;
        if (at + min_copy <= image.size()) {
            std::int64_t candidate = head[hash3(image, at)];
            for (int depth = 0; candidate >= 0 && depth < chain_depth; ++depth) {
                auto c = static_cast<std::size_t>(candidate);
                // Chains run from newest to oldest, so once one candidate is too far back, every
                // later one is too.
                if (at - c > max_distance) break;
                // The match may run past at (an overlapping copy); unpack_image reproduces this
                // because it copies byte by byte.
                std::size_t length = 0, limit = std::min(max_copy, image.size() - at);
                while (length < limit && image[c + length] == image[at + length]) ++length;
                // Strictly greater keeps the nearest candidate among matches of equal length.
                if (length > best_length) {
                    best_length = length;
                    best_distance = at - c;
                }
                candidate = previous[c];
            }
        }
        if (best_length >= min_copy) {
            flush_literals(out, image, literal_start, at);
            out += static_cast<char>(0x80 + (best_length - min_copy));
            out += static_cast<char>(best_distance >> 8);
            out += static_cast<char>(best_distance & 0xFF);
            // Every position the copy covers goes into the chains, so later matches can start
            // inside it.
            for (std::size_t k = 0; k < best_length; ++k) insert(at + k);
            at += best_length;
            literal_start = at;
        } else {
            insert(at);
            ++at;
        }
    }
    flush_literals(out, image, literal_start, at);
    return out;
}

bool unpack_image(const std::string& packed, std::uint64_t size, std::vector<std::uint8_t>& image) {
    image.clear();
    image.reserve(size);
    std::size_t at = 0;
    while (at < packed.size()) {
        auto c = static_cast<std::uint8_t>(packed[at++]);
        if (c < 0x80) {
            std::size_t n = std::size_t{c} + 1;
            // Rejects a run that reads past the packed data or writes beyond size.
            if (n > packed.size() - at || n > size - image.size()) return false;
            image.insert(image.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                         packed.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        } else {
            if (packed.size() - at < 2) return false;
            std::size_t n = std::size_t{c} - 0x80 + min_copy;
            std::size_t distance = (std::size_t{static_cast<std::uint8_t>(packed[at])} << 8) |
                                   static_cast<std::uint8_t>(packed[at + 1]);
            at += 2;
            // Distance 0, a copy reaching before the first byte, or output beyond size makes the
            // data malformed.
            if (distance == 0 || distance > image.size() || n > size - image.size()) return false;
            // Copying one byte at a time lets copies overlap; distance 1 with length 5 repeats the
            // last byte five times.
            for (std::size_t k = 0; k < n; ++k) image.push_back(image[image.size() - distance]);
        }
    }
    // A stream that ends before size bytes are produced is malformed too.
    return image.size() == size;
}

std::string pack_relocations(const std::vector<std::uint64_t>& offsets) {
    std::string out;
    std::uint64_t next = 0;
    for (std::uint64_t offset : offsets) {
        // Each gap is measured from the end of the previous 8-byte word. For example, offsets 0, 8
        // and 24 give gaps 0, 0 and 8.
        std::uint64_t delta = offset - next;
        std::array<char, 10> digits;
        int n = 0;
        do {
            // Collects 7-bit groups least significant first, then emits them in reverse with 0x80
            // on all but the last. For example, 300 becomes 0x82, 0x2C.
            digits[static_cast<std::size_t>(n++)] = static_cast<char>(delta & 0x7F);
            delta >>= 7;
        } while (delta);
        while (n > 1) out += static_cast<char>(0x80 | digits[static_cast<std::size_t>(--n)]);
        out += digits[0];
        next = offset + 8;
    }
    return out;
}

bool unpack_relocations(const std::string& packed, std::uint64_t count, std::vector<std::uint64_t>& offsets) {
    offsets.clear();
    std::size_t at = 0;
    std::uint64_t next = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        std::uint64_t delta = 0;
        for (int digits = 0;; ++digits) {
            // Accepts at most nine groups per number and fails when the data ends mid-number.
            if (at == packed.size() || digits == 9) return false;
            auto b = static_cast<std::uint8_t>(packed[at++]);
            delta = (delta << 7) | (b & 0x7F);
            if (b < 0x80) break;
        }
        offsets.push_back(next + delta);
        next += delta + 8;
    }
    // Bytes left over after count numbers make the data malformed.
    return at == packed.size();
}
