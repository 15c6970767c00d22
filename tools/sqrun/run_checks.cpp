/*
 * Owns the run's --check memory check and the profile's call graph, and registers each with the
 * debug machine through set_memory_check and set_call_graph. start_run_checks must run before the
 * machine starts, and profile_report after it ends. The report takes the flat table, the call
 * graph and the line table from the same profile_counts.
 */
#include "tools/sqrun/run_checks.h"

#include <memory>

#include "tools/sqrun/debug_machine.h"
#include "tools/sqrun/debug_session.h"

namespace {

std::unique_ptr<CodeMap> code_map;
std::unique_ptr<MemoryCheck> memory_check;
std::unique_ptr<CallGraph> call_graph;

}  // namespace

void start_run_checks(const Program& program, const SqrunOptions& options) {
    if (options.check) {
        memory_check = std::make_unique<MemoryCheck>(program);
        set_memory_check(memory_check.get());
    }
    if (options.profile && !program.debug.empty()) {
        code_map = std::make_unique<CodeMap>(program);
        // With an empty code map no call graph is made, so the report has only the flat table and,
        // if asked for, the lines.
        if (code_map->empty()) return;
        call_graph = std::make_unique<CallGraph>(*code_map);
        set_call_graph(call_graph.get());
    }
}

std::string profile_report(const Program& program, const SqrunOptions& options, double seconds) {
    std::string text = format_profile(profile_counts(), program.symbols, seconds);
    if (call_graph) {
        // The graph is finished before it is formatted.
        call_graph->finish();
        text += call_graph->format(profile_counts());
    }
    if (options.profile_lines && !program.debug.empty())
        text += format_line_profile(profile_counts(), program.debug, source_line);
    return text;
}
