// How sqcc's compiled functions keep their activations, for a debugger's
// backtrace: one line per function in the symbol file, after the symbols,
//   frame ENTRY BLOCK FRAME_BYTES [RETURN...]
// (hex addresses, decimal bytes), which readers of the symbols alone skip.
// A function's words lie from BLOCK up to ENTRY, its negated return address
// in the last (ENTRY - 8); FRAME_BYTES of stack hold its other locals. Each
// RETURN is where a call comes back to that pushed block words on the stack
// first (a recursive call), so that the caller's own words of that
// activation are there: RETURN/N/I for N words pushed negated, the return
// word I-th of them (-1: not pushed); RETURN alone for the whole block
// pushed as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CSavingCall {
    std::uint64_t back = 0;          // the address the call returns to
    std::int64_t words = -1;         // words pushed, negated; -1: the whole block, as it is
    std::int64_t return_index = -1;  // the return word's place among them; -1: not pushed
};

struct CFunctionFrame {
    std::uint64_t entry = 0;
    std::uint64_t block = 0;
    std::uint64_t frame_bytes = 0;
    std::vector<CSavingCall> saving_calls;
};

std::string format_function_frames(const std::vector<CFunctionFrame>& frames);
// The frame lines of a symbol file, by entry; other lines are skipped.
std::vector<CFunctionFrame> parse_function_frames(std::string_view text);
