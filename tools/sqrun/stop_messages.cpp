/*
 * Builds the one-line message printed when a run ends before the guest powers off: a reason taken
 * from the options and the RunEnd, then the core that stopped first with its pc named through the
 * symbol table, then any other core whose shared state word reads core_state_run.
 */
#include "tools/sqrun/stop_messages.h"

#include <cstdio>

#include "core/guest_memory.h"
#include "core/memory_map.h"

namespace {

// Only the instruction limit and the timeout quote an option's value; any other RunEnd is reported
// as "interrupted".
std::string why_stopped(const SqrunOptions& options, RunEnd end) {
    switch (end) {
        case RunEnd::instruction_limit:
            return "stopped after " + std::to_string(options.max_instructions) + " instructions (--max-instructions)";
        case RunEnd::timeout: {
            char seconds[32];
            // %g drops trailing zeros, so a timeout of 30.0 prints as "30" and 2.5 as "2.5".
            std::snprintf(seconds, sizeof seconds, "%g", options.timeout_seconds);
            return std::string("stopped after ") + seconds + " s (--timeout)";
        }
        default: return "interrupted";
    }
}

}  // namespace

std::string run_end_message(const SqrunOptions& options, RunEnd end, const SymbolTable& symbols, int first,
                            const std::function<std::uint64_t(int)>& pc_of) {
    std::string text = "sqrun: " + why_stopped(options, end) + ": core " + std::to_string(first) + " at " +
                       describe_address(symbols, pc_of(first));
    for (int core = 0; core < core_count; ++core) {
        // The first core is always named at the front, running or not; the others follow in core
        // order, and only while the guest has them running.
        if (core == first || load_shared_word(core_state_word(core)) != core_state_run) continue;
        text += ", core " + std::to_string(core) + " at " + describe_address(symbols, pc_of(core));
    }
    return text;
}
