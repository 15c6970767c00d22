// The exact profile: how many instructions ran at each address, on every
// core, and the flat report by symbol made from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>

#include "core/guest_memory.h"
#include "tools/sqcc/debug_info.h"
#include "tools/sqrun/symbols.h"

class InstructionCounts {
public:
    InstructionCounts();
    ~InstructionCounts();
    InstructionCounts(const InstructionCounts&) = delete;
    InstructionCounts& operator=(const InstructionCounts&) = delete;

    void count(std::uint32_t pc) {
        if ((pc & 7) == 0) {
            std::uint32_t index = pc >> 3;
            if (counts_[index]++ == 0) {
                if (index < low_) low_ = index;
                if (index > high_) high_ = index;
            }
        } else {
            ++unaligned_[pc];
        }
    }

    // Calls f(address, count) for every address that ran, in address order
    // for word-aligned ones, then the others.
    template <class F>
    void for_each(F f) const {
        for (std::uint32_t i = low_; i <= high_ && low_ <= high_; ++i)
            if (counts_[i] != 0) f(guest_addr{i} << 3, counts_[i]);
        for (const auto& [pc, n] : unaligned_) f(pc, n);
    }

private:
    // One counter per word of guest memory, mapped untouched: only the pages
    // of code that runs are ever backed.
    std::uint64_t* counts_;
    std::uint32_t low_ = ~0u, high_ = 0;
    std::unordered_map<std::uint32_t, std::uint64_t> unaligned_;
};

// The flat profile: instructions per symbol (the nearest at or below each
// address; a label with '@' counts for the part before it, so a routine's
// inner labels fold into it), most first, with percentages, the total and
// the run time.
std::string format_profile(const InstructionCounts& counts, const SymbolTable& symbols, double seconds);

// The profile by C source line: instructions per file:line (by
// DebugInfo::line_at; the rest as "(no line)"), most first, each with the
// line's text as source_text gives it ("" when unknown).
std::string format_line_profile(const InstructionCounts& counts, const DebugInfo& debug,
                                const std::function<std::string(int file, int line)>& source_text);
