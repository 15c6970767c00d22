// The packed parts of a program file (guest/sqos/program_format.h): the
// image as literal runs and back copies, the relocation offsets as
// base-128 numbers. sqos's loader unpacks them on the guest; these are the
// host's halves, used by sqasm and by the tests' loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The image packed.
std::string pack_image(const std::vector<std::uint8_t>& image);
// Unpacks `packed` into exactly `size` bytes; false when it is malformed
// (a copy before the start, too many or too few bytes).
bool unpack_image(const std::string& packed, std::uint64_t size, std::vector<std::uint8_t>& image);

// The offsets (increasing, each at least 8 past the one before) as numbers.
std::string pack_relocations(const std::vector<std::uint64_t>& offsets);
// Reads `count` offsets from `packed`, which they must fill exactly; false
// when it is malformed.
bool unpack_relocations(const std::string& packed, std::uint64_t count, std::vector<std::uint64_t>& offsets);
