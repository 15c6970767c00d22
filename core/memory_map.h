// Every guest address the host touches, by name. Guest words are 8 bytes,
// big-endian, at any byte address; the width of each register is noted.
#pragma once

#include <cstdint>

using guest_addr = std::uint32_t;

inline constexpr guest_addr guest_memory_size = 0x20000000;  // 512 MiB
inline constexpr guest_addr guest_address_mask = guest_memory_size - 1;

// Boot image: loaded from address 0, at most this many bytes (the last one
// lands on the first byte of the framebuffer).
inline constexpr guest_addr boot_image_address = 0x00000000;
inline constexpr guest_addr boot_image_limit = 0x10000001;

// Last MiB, filled with 0x07 at start-up.
inline constexpr guest_addr fill_area_address = 0x1FF00000;
inline constexpr guest_addr fill_area_size = 0x00100000;
inline constexpr std::uint8_t fill_area_byte = 0x07;

// Disk register blocks (data, position, command word each), disk 0 and 1.
inline constexpr guest_addr disk_block_address[2] = {0x13EDF360, 0x13EDF378};

// Start-up constant word (guest word), 20000; the host never reads it.
inline constexpr guest_addr startup_constant_word = 0x13EDFFF8;
inline constexpr std::int64_t startup_constant_value = 20000;

// Core control blocks: 16 bytes per core, state word (guest word) then PC
// word (guest word).
inline constexpr int core_count = 13;
inline constexpr guest_addr core_block_address = 0x13EE0000;
inline constexpr guest_addr core_state_word(int core) { return core_block_address + 16 * core; }
inline constexpr guest_addr core_pc_word(int core) { return core_block_address + 16 * core + 8; }

// Core states.
inline constexpr std::int64_t core_state_unserved = 0;
inline constexpr std::int64_t core_state_run = 1;
inline constexpr std::int64_t core_state_stop_request = 2;
inline constexpr std::int64_t core_state_stopped = 4;
inline constexpr std::int64_t core_state_power_off = 8;  // core 0 only

// CPU name area: NUL-terminated string of at most 40 characters (41 bytes).
inline constexpr guest_addr cpu_name_address = 0x13FE0028;
inline constexpr int cpu_name_max_chars = 40;

// Transfer packets (29 bytes each, byte-wise fields).
inline constexpr guest_addr download_packet_address = 0x13FE0051;
inline constexpr guest_addr upload_packet_address = 0x13FE0091;

// Framebuffer: 32-bit pixels (red, green, blue, ignored) row by row.
inline constexpr guest_addr framebuffer_address = 0x10000000;

// Display words (guest words).
inline constexpr guest_addr screen_width_word = 0x13FFEF80;
inline constexpr guest_addr screen_height_word = 0x13FFEF88;
inline constexpr guest_addr screen_depth_word = 0x13FFEF90;  // always 32
inline constexpr guest_addr screen_const2_word = 0x13FFEF98;  // always 2
inline constexpr guest_addr frame_word = 0x13FFEFA0;
inline constexpr std::int64_t screen_depth_value = 32;
inline constexpr std::int64_t screen_const2_value = 2;

// Input register block (mouse buttons, pointer, wheel, key register).
inline constexpr guest_addr input_block_address = 0x13FFF7A0;
inline constexpr guest_addr input_block_end = 0x13FFF7F7;
inline constexpr guest_addr key_register_word = 0x13FFF7F0;

// Sample registers (guest words, 4 bytes past an 8-byte boundary).
inline constexpr guest_addr left_sample_word = 0x13FFFF34;
inline constexpr guest_addr right_sample_word = 0x13FFFF3C;

// Guest clock (guest word): host seconds in unsigned 32.32 fixed point.
inline constexpr guest_addr guest_clock_word = 0x13FFFFF0;
