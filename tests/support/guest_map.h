// Guest addresses and values the system tests check, written down from the
// machine's description independently of core/memory_map.h, so that a wrong
// address in the product is caught rather than shared.
#pragma once

#include <cstdint>

namespace system_test::guest_map {

inline constexpr std::uint64_t memory_size = 0x20000000;

inline constexpr std::uint64_t fill_area = 0x1FF00000;  // last MiB
inline constexpr std::uint64_t fill_area_size = 0x00100000;
inline constexpr std::uint8_t fill_byte = 0x07;

inline constexpr std::uint64_t startup_constant_word = 0x13EDFFF8;
inline constexpr std::int64_t startup_constant = 20000;

inline constexpr int core_count = 13;
inline constexpr std::uint64_t core_state_word(int core) { return 0x13EE0000 + 16 * static_cast<std::uint64_t>(core); }
inline constexpr std::uint64_t core_pc_word(int core) { return core_state_word(core) + 8; }
inline constexpr std::int64_t state_run = 1;
inline constexpr std::int64_t state_stopped = 4;

inline constexpr std::uint64_t cpu_name = 0x13FE0028;
inline constexpr int cpu_name_max = 40;

inline constexpr std::uint64_t framebuffer = 0x10000000;
inline constexpr std::uint64_t screen_width_word = 0x13FFEF80;
inline constexpr std::uint64_t screen_height_word = 0x13FFEF88;
inline constexpr std::uint64_t screen_depth_word = 0x13FFEF90;  // 32
inline constexpr std::uint64_t screen_const2_word = 0x13FFEF98;  // 2
inline constexpr std::uint64_t frame_word = 0x13FFEFA0;

inline constexpr std::uint64_t left_button_word = 0x13FFF7A0;
inline constexpr std::uint64_t right_button_word = 0x13FFF7A8;
inline constexpr std::uint64_t mouse_x_word = 0x13FFF7D0;  // signed 32.32
inline constexpr std::uint64_t mouse_y_word = 0x13FFF7D8;
inline constexpr std::uint64_t wheel_word = 0x13FFF7E8;
inline constexpr std::uint64_t key_register_word = 0x13FFF7F0;
inline constexpr std::int64_t close_key_code = 6;

// Disk d: data, position and command word.
inline constexpr std::uint64_t disk_data_word(int d) { return 0x13EDF360 + 24 * static_cast<std::uint64_t>(d); }
inline constexpr std::uint64_t disk_position_word(int d) { return disk_data_word(d) + 8; }
inline constexpr std::uint64_t disk_command_word(int d) { return disk_data_word(d) + 16; }

// Transfer packets: flag word, checksum byte, 4 x 24-bit fields, payload word.
inline constexpr std::uint64_t download_packet = 0x13FE0051;
inline constexpr std::uint64_t upload_packet = 0x13FE0091;

inline constexpr std::uint64_t left_sample_word = 0x13FFFF34;
inline constexpr std::uint64_t right_sample_word = 0x13FFFF3C;
inline constexpr std::uint64_t guest_clock_word = 0x13FFFFF0;  // seconds in 32.32

}  // namespace system_test::guest_map
