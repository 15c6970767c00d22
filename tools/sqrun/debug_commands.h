// The debugger's command language, parsed without looking at the machine:
// gdb's words and their usual short forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A place in guest memory as the user wrote it: a symbol with an offset,
// an address, or the current core's PC ($pc).
struct Location {
    bool current_pc = false;
    std::string symbol;       // empty: `offset` is the address
    std::int64_t offset = 0;
};

enum class CommandKind {
    nothing,  // an empty line
    break_at,
    delete_points,
    run,
    continue_run,
    stepi,
    examine,
    print,
    set_var,
    watch,
    info_breakpoints,
    info_cores,
    backtrace,
    disassemble,
    select_core,
    help,
    quit,
};

struct DebugCommand {
    CommandKind kind = CommandKind::nothing;
    bool has_location = false;
    Location location;
    std::uint64_t count = 1;   // stepi N, x/N
    std::vector<int> numbers;  // delete N...; select_core N
    Location value;            // set var: the value is value's address
};

// Fills command from the line; returns a one-line error, or "" when it is good.
std::string parse_debug_command(std::string_view line, DebugCommand& command);

extern const char debugger_help[];
