// The chain of C functions active on a core, from sqcc's frame lines: each
// function's return word, or, where a recursive function's call saved its
// block on the stack, that activation's copy of it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/sqcc/frames.h"

// An active C call: where it stands, its function's frame line, and where
// its words are on the stack: the block words its call pushed (saved, at
// saved_at; null for the innermost call and for calls that pushed none)
// and its stack frame (frame_at).
struct CActivation {
    std::uint64_t pc = 0;
    const CFunctionFrame* function = nullptr;
    const CSavingCall* saved = nullptr;
    std::uint64_t saved_at = 0;
    std::uint64_t frame_at = 0;
};

std::vector<CActivation> c_activations(const std::vector<CFunctionFrame>& frames, std::uint64_t pc, std::uint64_t sp,
                                       const std::function<bool(std::uint64_t, std::int64_t&)>& read);

// The places of the active C calls, innermost first: pc, then the address
// each function returns to while that is in a C function (main's return
// into the start-up code ends it). Empty when pc is in no C function. sp is
// the stack pointer's value; read gives a guest word, false outside memory.
std::vector<std::uint64_t> c_call_chain(const std::vector<CFunctionFrame>& frames, std::uint64_t pc,
                                        std::uint64_t sp,
                                        const std::function<bool(std::uint64_t, std::int64_t&)>& read);
