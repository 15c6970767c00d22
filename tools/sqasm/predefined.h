// The names every source may use without defining them: the guest addresses
// and values of core/memory_map.h, under the same names, and the key codes
// of input/guest_key_codes.h. Values are taken from the headers' own
// constants, so the two cannot differ. The header's
// address functions (and its disk block array) are functions here:
// `core_state_word(1)`, `disk_command_word(0)`, `packet_payload_word(download_packet_address)`.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct PredefinedValue {
    const char* name;
    std::int64_t value;
};

struct PredefinedFunction {
    const char* name;
    int arity;                            // 1 or 2
    std::int64_t low[2], high[2];         // accepted range of each argument
    std::int64_t (*apply)(std::int64_t, std::int64_t);
};

// The memory map's values.
std::span<const PredefinedValue> predefined_values();
// The codes the key register gives for keys without a character of their own.
std::span<const PredefinedValue> predefined_key_codes();
std::span<const PredefinedFunction> predefined_functions();

// A memory-map value or key code.
const PredefinedValue* find_predefined_value(const std::string& name);
const PredefinedFunction* find_predefined_function(const std::string& name);
