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

// Console words, in the last bytes of the fill area, which no device of the
// deliverables uses. A host that shows the guest's console (sqrun) writes
// console_present_value at start-up and serves the request word between
// bursts; in the deliverables the words keep the fill bytes, so the
// library's console macros (guest/lib/std.sq) see no console and go on.
// A request is console_request_tag plus the address of a record of the
// requesting macro: ack word (1 until the host took the request, then 0),
// kind word, operand word (the byte's word, the string's address or the
// exit status's word). The host adds one to the round word after each look
// at the request word, and writes the low 8 bits of the first exit status it
// takes into the status word (console_no_status until then). A read request
// stays in the request word, unacknowledged, until input arrives.
inline constexpr guest_addr console_present_word = 0x1FFFFFE0;
inline constexpr guest_addr console_request_word = 0x1FFFFFE8;
inline constexpr guest_addr console_round_word = 0x1FFFFFF0;
inline constexpr guest_addr console_status_word = 0x1FFFFFF8;
inline constexpr std::int64_t console_present_value = 1;
inline constexpr std::int64_t console_request_tag = 0x5A00000000000000;
inline constexpr std::int64_t console_no_status = -1;
inline constexpr std::int64_t console_kind_byte = 1;    // the operand's low 8 bits
inline constexpr std::int64_t console_kind_string = 2;  // bytes from the operand's address to a zero byte
inline constexpr std::int64_t console_kind_exit = 3;    // the operand's low 8 bits become the exit status
// A read's operand is the address of a buffer of console_read_size bytes:
// the host puts its input's next bytes there (at least one, at most that
// many) and their count in the operand word, 0 at the end of its input.
inline constexpr std::int64_t console_kind_read = 4;
inline constexpr std::int64_t console_read_size = 256;
// File and clock requests (the C library's streams and time()): the operand
// is the address of a block of three words, the request's arguments, and
// the host answers in the operand word: a handle, a byte count or a file
// position (0 or more), or a negative Linux errno value. sqrun keeps the
// files in its run directory and refuses any path that leaves it.
inline constexpr std::int64_t console_kind_open = 5;        // path's address, open flags: a handle
inline constexpr std::int64_t console_kind_close = 6;       // handle
inline constexpr std::int64_t console_kind_file_read = 7;   // handle, buffer's address, count: bytes read, 0 at the end
inline constexpr std::int64_t console_kind_file_write = 8;  // handle, buffer's address, count: bytes written
inline constexpr std::int64_t console_kind_seek = 9;        // handle, offset, whence (0 start, 1 here, 2 end): position
inline constexpr std::int64_t console_kind_remove = 10;     // path's address
inline constexpr std::int64_t console_kind_rename = 11;     // old path's address, new path's address
inline constexpr std::int64_t console_kind_temporary = 12;  // a handle on a new unnamed file, read and written
inline constexpr std::int64_t console_kind_time = 13;       // the host's seconds since 1970 (no block)
// The program's arguments (C's argc and argv): the operand is the address
// of a block of four words: argc, argv, then the address and size in bytes
// of an area the guest offers. The host lays out argv's pointers (argc of
// them and a null one) from the area's start, the strings after them, and
// writes argc and the area's address into the first two words; it never
// writes past the area. Arguments that do not fit leave the block as it was.
inline constexpr std::int64_t console_kind_arguments = 14;
// Input without waiting: the operand is the address of a block of two
// words, a buffer's address and its size; the host puts what input waits
// there (at most the size, at most console_read_size bytes) and answers in
// the operand word with the count, 0 at the end of its input, or -11
// (EAGAIN) when nothing waits yet.
inline constexpr std::int64_t console_kind_poll_read = 15;
// Open flags, to be or-ed.
inline constexpr std::int64_t console_open_read = 1;
inline constexpr std::int64_t console_open_write = 2;
inline constexpr std::int64_t console_open_append = 4;    // every write at the end
inline constexpr std::int64_t console_open_create = 8;    // made when missing
inline constexpr std::int64_t console_open_truncate = 16;  // emptied

// The pages holding every register that the host's device threads write
// (disk blocks up to the guest clock). Guest code placed there may change
// under the cores at any time.
inline constexpr guest_addr device_register_area_start = 0x13EDF000;
inline constexpr guest_addr device_register_area_end = 0x14000000;

// Disk register blocks, disk 0 and 1: data word (byte to write, or the
// result: 0..255 or -1), position word (unsigned byte offset), command word.
inline constexpr guest_addr disk_block_address[2] = {0x13EDF360, 0x13EDF378};
inline constexpr guest_addr disk_data_word(int disk) { return disk_block_address[disk]; }
inline constexpr guest_addr disk_position_word(int disk) { return disk_block_address[disk] + 8; }
inline constexpr guest_addr disk_command_word(int disk) { return disk_block_address[disk] + 16; }

// Disk command word values.
inline constexpr std::int64_t disk_command_none = 0;  // not open (yet)
inline constexpr std::int64_t disk_command_ready = 1;
inline constexpr std::int64_t disk_command_read = 2;
inline constexpr std::int64_t disk_command_read_done = 3;
inline constexpr std::int64_t disk_command_write = 4;
inline constexpr std::int64_t disk_command_write_done = 5;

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

// Transfer packets, 29 bytes each at odd addresses: flag word (guest word),
// checksum byte (sum of the 20 bytes after it), four 24-bit big-endian header
// fields, payload word (guest word: 40-bit file offset, then three data
// bytes).
inline constexpr guest_addr download_packet_address = 0x13FE0051;
inline constexpr guest_addr upload_packet_address = 0x13FE0091;
inline constexpr guest_addr packet_size = 29;
inline constexpr guest_addr packet_flag_word(guest_addr packet) { return packet; }
inline constexpr guest_addr packet_checksum_byte(guest_addr packet) { return packet + 8; }
inline constexpr guest_addr packet_header_field(guest_addr packet, int field) { return packet + 9 + 3 * (field - 1); }  // field 1..4
inline constexpr guest_addr packet_payload_word(guest_addr packet) { return packet + 21; }
inline constexpr guest_addr packet_checked_bytes = 20;  // header fields and payload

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

// Input register block (guest words): mouse buttons (1 while down), pointer
// position (signed 32.32 fractions of the window size), wheel counter, key
// register (0 empty, else one key code).
inline constexpr guest_addr input_block_address = 0x13FFF7A0;
inline constexpr guest_addr input_block_end = 0x13FFF7F7;
inline constexpr guest_addr left_button_word = 0x13FFF7A0;
inline constexpr guest_addr right_button_word = 0x13FFF7A8;
inline constexpr guest_addr mouse_x_word = 0x13FFF7D0;
inline constexpr guest_addr mouse_y_word = 0x13FFF7D8;
inline constexpr guest_addr mouse_wait_word = 0x13FFF7E0;  // never written; read in the position wait
inline constexpr guest_addr wheel_word = 0x13FFF7E8;
inline constexpr guest_addr key_register_word = 0x13FFF7F0;
inline constexpr std::int64_t close_key_code = 6;  // the window manager asked to close the window

// Sample registers (guest words, 4 bytes past an 8-byte boundary): bits
// 63..48 are the signed 16-bit sample; any nonzero byte keeps audio active.
inline constexpr guest_addr left_sample_word = 0x13FFFF34;
inline constexpr guest_addr right_sample_word = 0x13FFFF3C;

// Guest clock (guest word): host seconds in unsigned 32.32 fixed point.
inline constexpr guest_addr guest_clock_word = 0x13FFFFF0;
