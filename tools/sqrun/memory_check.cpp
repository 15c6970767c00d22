/*
 * Builds the checker's heap bounds from a program's symbols and formats a fault as a report with
 * its source line and backtrace. The constructor finds where the heap starts and which word holds
 * its top. heap_end reads that word each time it is called, so the bound follows the guest's
 * allocations as the run goes on.
 */
#include "tools/sqrun/memory_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/guest_memory.h"
#include "tools/sqrun/debug_session.h"

MemoryCheck::MemoryCheck(const Program& program) : code_(program) {
    // With no code, check returns before the heap rule, so the heap fields stay 0.
    if (code_.empty()) return;
    // The heap starts at __sq_heap; stdlib.c's heap_top (0 until the first
    // malloc) is its end. A program's own global of that name is told
    // apart by its debug record; with no single candidate left the heap
    // goes unchecked.
    std::uint64_t candidate = 0;
    int candidates = 0;
    for (const GuestSymbol& s : program.symbols) {
        if (s.name == "__sq_heap") heap_start_ = s.value;
        // Only a heap_top at or past the end of the code counts. Any second one that is not a
        // program global pushes the count above 1, and the heap stays unchecked.
        if (s.name != "heap_top" || s.value < code_.end()) continue;
        bool own = std::any_of(program.debug.globals.begin(), program.debug.globals.end(),
                               [&](const DebugVariable& v) { return v.address == s.value; });
        if (!own) {
            candidate = s.value;
            ++candidates;
        }
    }
    if (heap_start_ != 0 && candidates == 1) heap_top_word_ = candidate;
}

std::uint64_t MemoryCheck::heap_end() const {
    auto top = static_cast<std::uint64_t>(read_guest_word(static_cast<guest_addr>(heap_top_word_)));
    // A top below the start (0 before the first malloc) or past heap_limit falls back to the
    // start. The +8 covers the size word malloc writes first: start 0x1000 with top 0 gives an end
    // of 0x1008.
    if (top < heap_start_ || top > heap_limit) top = heap_start_;
    return top + 8;
}

std::string check_report(const Program& program, const CheckFault& fault) {
    // Indexed by CheckKind's order; the empty first entry stands for none.
    static const char* const kinds[] = {"", "store into code", "store through a null pointer",
                                        "store outside the program's memory", "jump outside the code"};
    char address[24];
    std::snprintf(address, sizeof address, "0x%" PRIx64, fault.address);
    std::string text = std::string("sqrun: ") + kinds[static_cast<int>(fault.kind)] + " at " + address + " by " +
                       describe_address(program.symbols, fault.pc);
    if (const DebugLine* line = program.debug.line_at(fault.pc)) {
        const auto& files = program.debug.files;
        std::string file = line->file >= 0 && static_cast<std::size_t>(line->file) < files.size()
                               ? files[static_cast<std::size_t>(line->file)]
                               : "??";
        text += " (" + file + ":" + std::to_string(line->line) + ")";
    }
    if (fault.core != 0) text += " on core " + std::to_string(fault.core);
    text += "\n";
    // The backtrace is added only when the program carries frame records.
    if (!program.frames.empty()) {
        std::vector<SourceFrame> frames = frames_at(fault.pc);
        for (std::size_t level = 0; level < frames.size(); ++level) text += frame_line(frames[level], level) + "\n";
    }
    return text;
}
