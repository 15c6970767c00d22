/*
 * Holds the names the assembler knows without any definition. These are plain values taken from
 * the memory map, the guest key codes, and functions of one or two arguments wrapping memory-map
 * helpers. Each table is a static array exposed as a span. `find_predefined_value` and
 * `find_predefined_function` search the tables by exact name and return null on a miss. Pass
 * consults them in `define` and `define_macro`, so none of these names can be given a label or a
 * macro.
 */
#include "tools/sqasm/predefined.h"

#include <array>

#include "core/memory_map.h"
#include "input/guest_key_codes.h"

namespace {

// `#name` makes each entry's name exactly the identifier of the constant whose value it holds,
// converted to a signed 64-bit value.
#define VALUE(name) PredefinedValue{#name, static_cast<std::int64_t>(name)}

// Searched linearly, in this order, by `find_predefined_value`.
const PredefinedValue values[] = {
    VALUE(guest_memory_size),
    VALUE(guest_address_mask),
    VALUE(boot_image_address),
    VALUE(boot_image_limit),
    VALUE(fill_area_address),
    VALUE(fill_area_size),
    VALUE(fill_area_byte),
    VALUE(console_present_word),
    VALUE(console_request_word),
    VALUE(console_round_word),
    VALUE(console_status_word),
    VALUE(console_present_value),
    VALUE(console_request_tag),
    VALUE(console_kind_byte),
    VALUE(console_kind_string),
    VALUE(console_kind_exit),
    VALUE(console_kind_read),
    VALUE(console_read_size),
    VALUE(console_kind_open),
    VALUE(console_kind_close),
    VALUE(console_kind_file_read),
    VALUE(console_kind_file_write),
    VALUE(console_kind_seek),
    VALUE(console_kind_remove),
    VALUE(console_kind_rename),
    VALUE(console_kind_temporary),
    VALUE(console_kind_time),
    VALUE(console_kind_arguments),
    VALUE(console_kind_poll_read),
    VALUE(console_open_read),
    VALUE(console_open_write),
    VALUE(console_open_append),
    VALUE(console_open_create),
    VALUE(console_open_truncate),
    VALUE(console_no_status),
    VALUE(disk_command_none),
    VALUE(disk_command_ready),
    VALUE(disk_command_read),
    VALUE(disk_command_read_done),
    VALUE(disk_command_write),
    VALUE(disk_command_write_done),
    VALUE(device_register_area_start),
    VALUE(device_register_area_end),
    VALUE(startup_constant_word),
    VALUE(startup_constant_value),
    VALUE(core_count),
    VALUE(core_block_address),
    VALUE(core_state_unserved),
    VALUE(core_state_run),
    VALUE(core_state_stop_request),
    VALUE(core_state_stopped),
    VALUE(core_state_power_off),
    VALUE(cpu_name_address),
    VALUE(cpu_name_max_chars),
    VALUE(download_packet_address),
    VALUE(upload_packet_address),
    VALUE(packet_size),
    VALUE(packet_checked_bytes),
    VALUE(framebuffer_address),
    VALUE(screen_width_word),
    VALUE(screen_height_word),
    VALUE(screen_depth_word),
    VALUE(screen_const2_word),
    VALUE(frame_word),
    VALUE(screen_depth_value),
    VALUE(screen_const2_value),
    VALUE(input_block_address),
    VALUE(input_block_end),
    VALUE(left_button_word),
    VALUE(right_button_word),
    VALUE(mouse_x_word),
    VALUE(mouse_y_word),
    VALUE(mouse_wait_word),
    VALUE(wheel_word),
    VALUE(key_register_word),
    VALUE(close_key_code),
    VALUE(left_sample_word),
    VALUE(right_sample_word),
    VALUE(guest_clock_word),
};

#undef VALUE

// The input thread's own table of the key codes the guest receives.
constexpr auto key_codes = [] {
    // Copies the shared key-code table into PredefinedValue entries at compile time, so the codes
    // can be served as a span like the values. `std::size` fixes the array's length to match.
    std::array<PredefinedValue, std::size(named_guest_key_codes)> named{};
    for (std::size_t i = 0; i < named.size(); ++i)
        named[i] = {named_guest_key_codes[i].name, named_guest_key_codes[i].code};
    return named;
}();

// The last address in guest memory, used as the upper limit for packet addresses.
constexpr std::int64_t any_address = guest_memory_size - 1;

// The number after each name matches how many arguments the lambda uses. The two pairs after it
// give each argument's limits, such as 0 to `core_count - 1` for a core index. An unused second
// argument gets 0 and 0.
const PredefinedFunction functions[] = {
    {"disk_block_address", 1, {0, 0}, {1, 0},
     [](std::int64_t d, std::int64_t) -> std::int64_t { return disk_block_address[d]; }},
    {"disk_data_word", 1, {0, 0}, {1, 0},
     [](std::int64_t d, std::int64_t) -> std::int64_t { return disk_data_word(static_cast<int>(d)); }},
    {"disk_position_word", 1, {0, 0}, {1, 0},
     [](std::int64_t d, std::int64_t) -> std::int64_t { return disk_position_word(static_cast<int>(d)); }},
    {"disk_command_word", 1, {0, 0}, {1, 0},
     [](std::int64_t d, std::int64_t) -> std::int64_t { return disk_command_word(static_cast<int>(d)); }},
    {"core_state_word", 1, {0, 0}, {core_count - 1, 0},
     [](std::int64_t k, std::int64_t) -> std::int64_t { return core_state_word(static_cast<int>(k)); }},
    {"core_pc_word", 1, {0, 0}, {core_count - 1, 0},
     [](std::int64_t k, std::int64_t) -> std::int64_t { return core_pc_word(static_cast<int>(k)); }},
    {"packet_flag_word", 1, {0, 0}, {any_address, 0},
     [](std::int64_t p, std::int64_t) -> std::int64_t { return packet_flag_word(static_cast<guest_addr>(p)); }},
    {"packet_checksum_byte", 1, {0, 0}, {any_address, 0},
     [](std::int64_t p, std::int64_t) -> std::int64_t { return packet_checksum_byte(static_cast<guest_addr>(p)); }},
    {"packet_header_field", 2, {0, 1}, {any_address, 4},
     [](std::int64_t p, std::int64_t f) -> std::int64_t {
         // The packet address is the first argument, and the field number is the second, limited
         // to 1 through 4 by the pairs above.
         return packet_header_field(static_cast<guest_addr>(p), static_cast<int>(f));
     }},
    {"packet_payload_word", 1, {0, 0}, {any_address, 0},
     [](std::int64_t p, std::int64_t) -> std::int64_t { return packet_payload_word(static_cast<guest_addr>(p)); }},
};

}  // namespace

// Each span views a static array, so it stays valid for the whole program.
std::span<const PredefinedValue> predefined_values() { return values; }
std::span<const PredefinedValue> predefined_key_codes() { return key_codes; }
std::span<const PredefinedFunction> predefined_functions() { return functions; }

const PredefinedValue* find_predefined_value(const std::string& name) {
    // Values are searched before key codes, so a name in both tables resolves to the value entry.
    for (std::span<const PredefinedValue> table : {predefined_values(), predefined_key_codes()})
        for (const PredefinedValue& v : table)
            if (name == v.name) return &v;
    // Returns null when the name is in neither table.
    return nullptr;
}

const PredefinedFunction* find_predefined_function(const std::string& name) {
    // Search stops at the first entry whose name matches exactly.
    for (const PredefinedFunction& f : functions)
        if (name == f.name) return &f;
    // Returns null when no function has the name.
    return nullptr;
}
