// The interpreted part of translated bursts: the wide pass structure with
// every store checked against baked code first.
#pragma once

#include <cstdint>

#include "core/translator/translator.h"

// `halves` half passes from pc, and the fused instruction at pc alone (its
// operands read now).
std::uint64_t run_wide_halves_on(std::uint8_t* m, std::uint64_t pc, std::uint64_t halves);
std::uint64_t run_wide_fused_on(std::uint8_t* m, std::uint64_t pc);

// Half passes from pc, each counted in the profile of its PC, until `halves`
// is used up (it is decreased as they run) or the next PC has run `heat`
// times. Returns where execution continues.
std::uint64_t run_wide_stretch(std::uint8_t* m, std::uint64_t pc, std::uint64_t& halves, PcProfile* profile,
                               std::uint32_t heat);
