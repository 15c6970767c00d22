// The debugger's command language, parsed without looking at the machine:
// one table of commands with gdb's names, their usual short forms and any
// unique prefix.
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
    tbreak,
    watch,
    delete_points,
    run,
    continue_run,
    next,
    step,
    stepi,
    finish,
    until,
    advance,
    list,
    print,
    set_var,
    display,
    undisplay,
    examine,
    info,
    backtrace,
    frame,
    up,
    down,
    ptype,
    whatis,
    disassemble,
    select_core,
    help,
    quit,
};

struct DebugCommand {
    CommandKind kind = CommandKind::nothing;
    std::string text;          // the arguments as written: an expression, a location, run's arguments
    std::string condition;     // break ... if COND
    char format = 0;           // print/x, display/x, x/Nx: 0 for the natural one
    char unit = 'g';           // x: b (byte), h (2), w (4), g (8), s (string)
    std::uint64_t count = 1;   // stepi N, next N, continue N, x/N, up N
    bool has_count = false;
    std::vector<int> numbers;  // delete N...; undisplay N...; frame N; core N
    std::string subject;       // info's: breakpoints, cores, locals, args, frame, line, functions, variables, display
};

// Fills command from the line; returns a one-line error, or "" when it is good.
std::string parse_debug_command(std::string_view line, DebugCommand& command);

// A machine-level location (SYM[+-OFF], ADDR, $pc, *ADDR); returns "" or an error.
std::string parse_location(std::string_view text, Location& where);

// The table of commands as help prints it.
std::string debugger_help();
