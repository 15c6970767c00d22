/*
 * Builds an sqos program file from a relocatable assembly. block_offset checks that each label the
 * format names lies in the image with room for its block. make_program_file then writes eight
 * big-endian header words and appends the packed image and packed relocations from
 * program_packing.
 */
#include "tools/sqasm/program_file.h"

#include <cstdint>

#include "guest/sqos/program_format.h"
#include "tools/sqasm/program_packing.h"

namespace {

// Appends v as eight bytes, most significant first; for example 0x0102 becomes six zero bytes,
// then 0x01, then 0x02.
void put_word(std::string& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

// Linear search that returns the first symbol with this name, or nullptr when there is none.
const AssembledSymbol* find_symbol(const Assembly& assembly, const char* name) {
    for (const AssembledSymbol& s : assembly.symbols)
        if (s.name == name) return &s;
    return nullptr;
}

// The label's offset, when the block of `bytes` bytes from it lies in the
// image.
bool block_offset(const Assembly& assembly, const char* label, std::uint64_t bytes, bool required,
                  std::uint64_t& offset, std::string& error) {
    const AssembledSymbol* s = find_symbol(assembly, label);
    offset = 0;
    // A missing optional label is not an error, and its offset stays 0; the entry point defaults
    // to offset 0 this way.
    if (!s && !required) return true;
    if (!s) {
        error = std::string("no label '") + label + "' (a program file needs it)";
        return false;
    }
    auto size = static_cast<std::uint64_t>(assembly.image.size());
    auto at = static_cast<std::uint64_t>(s->value);
    // at > size is tested first so that size - at cannot underflow, and bytes is compared against
    // the room left rather than at + bytes, so the sum cannot wrap. For example, with a 100-byte
    // image and a label at 96, an 8-byte block fails because 8 > 4.
    if (s->value < 0 || at > size || bytes > size - at) {
        error = std::string("'") + label + "' must have " + std::to_string(bytes) + " bytes of the image from it";
        return false;
    }
    offset = at;
    return true;
}

}  // namespace

bool make_program_file(const Assembly& assembly, std::string& file, std::string& error) {
    std::uint64_t entry, request, parameters;
    // The entry needs only its one byte to exist and may be absent; request and parameters are
    // required. Evaluation stops at the first failing check, so the error is that check's message.
    if (!block_offset(assembly, program_entry_label, 1, false, entry, error) ||
        !block_offset(assembly, program_request_label, program_request_bytes, true, request, error) ||
        !block_offset(assembly, program_parameters_label, program_parameter_bytes, true, parameters, error))
        return false;
    file.clear();
    put_word(file, static_cast<std::uint64_t>(program_magic));
    put_word(file, program_format_version);
    put_word(file, assembly.image.size());
    put_word(file, entry);
    put_word(file, request);
    put_word(file, parameters);
    // This is a count of offsets, not of bytes. The packed-size word that follows lets a reader
    // find where the relocations begin.
    put_word(file, assembly.relocations.size());
    std::string packed = pack_image(assembly.image);
    put_word(file, packed.size());
    file += packed;
    file += pack_relocations(assembly.relocations);
    return true;
}
