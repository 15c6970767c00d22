// Build-time differences between the three deliverables, in one place.
// ENGINE_VARIANT is set by the build: 0 engine, 1 engine-slowrefresh, 2 engine64.
#pragma once

#include <cstdint>
#include <type_traits>

#ifndef ENGINE_VARIANT
#error "ENGINE_VARIANT must be defined by the build (0, 1 or 2)"
#endif

enum class Deliverable { engine = 0, engine_slowrefresh = 1, engine64 = 2 };

inline constexpr Deliverable deliverable = static_cast<Deliverable>(ENGINE_VARIANT);

// engine64 takes all 64 bits of an operand as its address and runs passes of
// two halves; the 32-bit deliverables use the low 32 bits and four- or
// five-instruction passes.
inline constexpr bool wide_operand_addresses = deliverable == Deliverable::engine64;

// engine64 runs its bursts as x86-64 code translated at run time; the 32-bit
// deliverables interpret them.
inline constexpr bool translated_bursts = deliverable == Deliverable::engine64;

// The video thread redraws unasked after more than this many ticks.
inline constexpr int forced_redraw_ticks = deliverable == Deliverable::engine ? 80 : 1000;

// Only the 32-bit deliverables carry the log-gated diagnostic messages.
inline constexpr bool has_gated_messages = deliverable != Deliverable::engine64;

// Scaling arithmetic of the blit and the terminal renderer: x87 extended
// precision in the 32-bit deliverables, single precision in engine64.
using scale_real = std::conditional_t<deliverable == Deliverable::engine64, float, long double>;

// Sum of the three parts of a terminal palette distance (rounded to single
// precision afterwards): extended precision in the 32-bit deliverables,
// double in engine64.
using palette_sum_real = std::conditional_t<deliverable == Deliverable::engine64, double, long double>;

// Data files (disks, upload and download) are reached with signed 32-bit
// file offsets in the 32-bit deliverables: a file of this size or more
// cannot be opened, and no byte at or beyond it is written. engine64 has
// 64-bit offsets and no such limit.
inline constexpr bool wide_file_offsets = deliverable == Deliverable::engine64;
inline constexpr std::int64_t file_size_limit = wide_file_offsets ? INT64_MAX : std::int64_t{1} << 31;

// engine64 plays this many bytes on every voice, whatever length it is given
// (0: the given length).
inline constexpr int fixed_voice_bytes = deliverable == Deliverable::engine64 ? 81920 : 0;

// Process-wide log level: 0 in every deliverable and changed by nothing, yet
// a variable, so that the 32-bit deliverables keep their gated messages.
inline int log_level = 0;
