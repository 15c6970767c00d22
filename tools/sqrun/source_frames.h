// The active C calls of a core as a source-level debugger shows them: each
// with its function's debug information, and where each of its variables
// is at this moment.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/sqcc/debug_info.h"
#include "tools/sqrun/c_expression.h"
#include "tools/sqrun/c_frames.h"
#include "tools/sqrun/program.h"

using WordReader = std::function<bool(std::uint64_t, std::int64_t&)>;

struct SourceFrame {
    CActivation activation;
    const DebugFunction* function = nullptr;  // null outside the program's own functions
    // No deeper activation of the same function has written its block
    // words: they are this activation's own.
    bool owns_block = true;
};

// Innermost first; a frame for pc alone when it is in no C function.
std::vector<SourceFrame> source_frames(const Program& program, std::uint64_t pc, std::uint64_t sp,
                                       const WordReader& read);

// Where the variable of the frame's function is now.
ValuePlace variable_place(const SourceFrame& frame, const DebugVariable& variable, const WordReader& read);

// The variable visible by that name at the frame's line: the innermost
// block's local first, then parameters and locals, then globals; null when
// there is none.
const DebugVariable* visible_variable(const DebugInfo& info, const SourceFrame& frame, std::string_view name);
