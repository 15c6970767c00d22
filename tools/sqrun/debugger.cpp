#include "tools/sqrun/debugger.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "tools/sqrun/c_frames.h"
#include "tools/sqrun/console.h"
#include "tools/sqrun/debug_commands.h"
#include "tools/sqrun/debug_machine.h"
#include "tools/sqrun/instruction_text.h"
#include "tools/sqrun/interrupt.h"
#include "tools/sqrun/line_reader.h"
#include "tools/sqrun/stop_messages.h"

namespace {

// The most instructions disassemble shows, and the most words backtrace reads.
constexpr std::uint64_t max_disassembly = 64;
constexpr std::uint64_t max_stack_words = 65536;

struct Session {
    const Program* program = nullptr;
    const SqrunOptions* options = nullptr;
    std::FILE* trace_out = nullptr;
    std::chrono::steady_clock::time_point began;
    bool started = false;
    bool exited = false;
    bool ended = false;  // by quit, or by a limit or Ctrl-C in a batch run
    int status = 0;
    int current_core = 0;
};

Session session;

const SymbolTable& symbols() { return session.program->symbols; }

std::string name_of(std::uint64_t address) { return describe_address(symbols(), address & guest_address_mask); }

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void complain(const std::string& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

// The address a location names, checked to hold a whole word of guest memory.
std::string resolve(const Location& where, guest_addr& address) {
    std::uint64_t base = 0;
    if (where.current_pc) {
        base = debug_core_pc(session.current_core) & guest_address_mask;
    } else if (!where.symbol.empty()) {
        auto found = std::find_if(symbols().begin(), symbols().end(),
                                  [&](const GuestSymbol& s) { return s.name == where.symbol; });
        if (found == symbols().end()) return "no symbol '" + where.symbol + "'";
        base = found->value;
    }
    std::uint64_t at = base + static_cast<std::uint64_t>(where.offset);
    if (at > guest_memory_size - 8) return "address " + hex(at) + " is outside guest memory";
    address = static_cast<guest_addr>(at);
    return "";
}

bool running(const char*& why) {
    why = !session.started || session.exited ? "the program is not being run (run starts it)" : nullptr;
    return why == nullptr;
}

RunEnd run_end_of(StopKind kind) {
    if (kind == StopKind::instruction_limit) return RunEnd::instruction_limit;
    if (kind == StopKind::timeout) return RunEnd::timeout;
    return RunEnd::interrupt;
}

void report(const Stop& stop) {
    switch (stop.kind) {
        case StopKind::breakpoint:
            session.current_core = stop.core;
            say("Breakpoint " + std::to_string(stop.point) + ", core " + std::to_string(stop.core) + " at " +
                name_of(stop.pc));
            break;
        case StopKind::watchpoint: {
            auto& points = debug_stop_points().all();
            auto point = std::find_if(points.begin(), points.end(), [&](auto& p) { return p.number == stop.point; });
            std::string by = stop.by_host ? "the host"
                                          : "core " + std::to_string(stop.core) + " at " + name_of(stop.pc);
            if (!stop.by_host) session.current_core = stop.core;
            say("Watchpoint " + std::to_string(stop.point) + ": " + point->what + " changed by " + by);
            say("Old value = " + std::to_string(stop.old_value));
            say("New value = " + std::to_string(stop.new_value));
            break;
        }
        case StopKind::stepped: break;
        case StopKind::power_off:
            session.exited = true;
            session.status = console_exit_status();
            say("[program exited with status " + std::to_string(session.status) + "]");
            break;
        default:
            session.current_core = stop.core;
            complain(run_end_message(*session.options, run_end_of(stop.kind), symbols(), stop.core, debug_core_pc));
            if (session.options->batch) {
                session.ended = true;
                session.status = stopped_status;
            }
    }
}

void go(int step_core = -1, std::uint64_t steps = 0) {
    InstructionShow show = [](int core, const Executed& e) { say(describe_step(symbols(), core, e)); };
    report(run_debug_machine(step_core, steps, show));
}

void examine(guest_addr address, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i, address += 8) {
        if (address > guest_memory_size - 8) {
            complain("address " + hex(address) + " is outside guest memory");
            return;
        }
        auto value = read_guest_word(address);
        char text[64];
        std::snprintf(text, sizeof text, ":  0x%016" PRIx64 "  %" PRId64, static_cast<std::uint64_t>(value), value);
        say(name_of(address) + text);
    }
}

void list_points() {
    const auto& points = debug_stop_points().all();
    if (points.empty()) {
        say("No breakpoints or watchpoints.");
        return;
    }
    say("Num  Type        Address     What");
    for (const StopPoint& p : points) {
        char text[64];
        std::snprintf(text, sizeof text, "%-4d %-11s %-11s ", p.number, p.watch ? "watchpoint" : "breakpoint",
                      hex(p.address).c_str());
        std::string line = text + name_of(p.address);
        if (p.hits > 0) line += "  (hit " + std::to_string(p.hits) + (p.hits == 1 ? " time)" : " times)");
        say(line);
    }
}

std::string state_name(std::int64_t state) {
    switch (state) {
        case core_state_unserved: return "unserved (0)";
        case core_state_run: return "run (1)";
        case core_state_stop_request: return "stop request (2)";
        case core_state_stopped: return "stopped (4)";
        case core_state_power_off: return "power off (8)";
        default: return "? (" + std::to_string(state) + ")";
    }
}

void list_cores() {
    say("  Core  State             PC");
    for (int core = 0; core < served_cores(); ++core) {
        char text[64];
        std::snprintf(text, sizeof text, "%c %-5d %-17s ", core == session.current_core ? '*' : ' ', core,
                      state_name(read_guest_word(core_state_word(core))).c_str());
        say(text + name_of(debug_core_pc(core)));
    }
}

// A word on the stack is taken for a return address when the instruction
// before the place it names is a jump (A and B the same word): the macro
// library's `call` pushes the place after its jump.
bool follows_a_jump(std::uint64_t value) {
    if (value < 24 || value > guest_memory_size - 8 || value % 8 != 0) return false;
    guest_addr jump = static_cast<guest_addr>(value) - 24;
    return read_guest_word(jump) == read_guest_word(jump + 8);
}

bool read_word(std::uint64_t address, std::int64_t& value) {
    if (address > guest_memory_size - 8) return false;
    value = read_guest_word(static_cast<guest_addr>(address));
    return true;
}

void backtrace() {
    auto sp_symbol = std::find_if(symbols().begin(), symbols().end(),
                                  [](const GuestSymbol& s) { return s.name == "std_sp"; });
    std::uint64_t pc = debug_core_pc(session.current_core) & guest_address_mask;
    if (sp_symbol == symbols().end() || sp_symbol->value > guest_memory_size - 8) {
        say("#0  " + name_of(pc));
        complain("no stack: the program does not define std_sp");
        return;
    }
    auto sp = static_cast<std::uint64_t>(read_guest_word(static_cast<guest_addr>(sp_symbol->value)));
    // In a C program: the chain of C functions, by sqcc's frames.
    std::vector<std::uint64_t> chain = c_call_chain(session.program->frames, pc, sp, read_word);
    for (std::size_t k = 0; k < chain.size(); ++k) {
        char number[24];
        std::snprintf(number, sizeof number, "#%zu  ", k);
        say(number + name_of(chain[k]));
    }
    if (!chain.empty()) return;
    say("#0  " + name_of(pc));
    // The stack runs from std_sp up to where it started (its value in the image).
    std::uint64_t top = sp + 8 * max_stack_words;
    const auto& image = session.program->image;
    if (sp_symbol->value + 8 <= image.size()) {
        std::uint64_t start = 0;
        for (int i = 0; i < 8; ++i) start = start << 8 | image[sp_symbol->value + i];
        if (start >= sp && start - sp <= 8 * max_stack_words) top = start;
    }
    int frame = 1;
    for (std::uint64_t at = sp; at < top && at <= guest_memory_size - 8; at += 8) {
        auto value = static_cast<std::uint64_t>(read_guest_word(static_cast<guest_addr>(at)));
        if (!follows_a_jump(value)) continue;
        char number[24];
        std::snprintf(number, sizeof number, "#%d  ", frame++);
        say(number + name_of(value));
    }
}

void disassemble(bool has_location, const Location& where) {
    guest_addr start;
    std::uint64_t pc = debug_core_pc(session.current_core) & guest_address_mask;
    if (has_location) {
        if (std::string error = resolve(where, start); !error.empty()) return complain(error);
    } else {
        auto after = std::upper_bound(symbols().begin(), symbols().end(), pc,
                                      [](std::uint64_t a, const GuestSymbol& s) { return a < s.value; });
        start = after == symbols().begin() ? static_cast<guest_addr>(pc) : static_cast<guest_addr>(std::prev(after)->value);
    }
    auto next = std::upper_bound(symbols().begin(), symbols().end(), std::uint64_t{start},
                                 [](std::uint64_t a, const GuestSymbol& s) { return a < s.value; });
    std::uint64_t end = start + 24 * max_disassembly;
    if (next != symbols().end() && next->value < end) end = next->value;
    say("Dump of instructions from " + name_of(start) + ":");
    for (std::uint64_t at = start; at < end && at <= guest_memory_size - 24; at += 24)
        say((at == pc ? "=> " : "   ") + describe_instruction(symbols(), static_cast<guest_addr>(at), session.options->narrow));
    say("End of dump.");
}

void execute(const std::string& line) {
    DebugCommand command;
    if (std::string error = parse_debug_command(line, command); !error.empty()) return complain(error);
    guest_addr address = 0;
    if (command.has_location)
        if (std::string error = resolve(command.location, address); !error.empty()) return complain(error);
    const char* why;
    switch (command.kind) {
        case CommandKind::nothing: break;
        case CommandKind::break_at: {
            int n = debug_stop_points().add_break(address, name_of(address));
            say("Breakpoint " + std::to_string(n) + " at " + name_of(address) + " (" + hex(address) + ")");
            break;
        }
        case CommandKind::watch: {
            int n = debug_stop_points().add_watch(address, name_of(address), read_guest_word(address));
            say("Watchpoint " + std::to_string(n) + ": " + name_of(address));
            break;
        }
        case CommandKind::delete_points:
            if (command.numbers.empty()) debug_stop_points().clear();
            for (int n : command.numbers)
                if (!debug_stop_points().remove(n)) complain("no breakpoint number " + std::to_string(n));
            break;
        case CommandKind::run:
            if (session.exited) return complain("the program has exited (sqrun runs it once)");
            if (session.started) return complain("the program is already running (continue goes on)");
            session.started = true;
            go();
            break;
        case CommandKind::continue_run:
            if (!running(why)) return complain(why);
            go();
            break;
        case CommandKind::stepi:
            if (!running(why)) return complain(why);
            if (!core_running(session.current_core))
                return complain("core " + std::to_string(session.current_core) + " is not running");
            go(session.current_core, command.count);
            break;
        case CommandKind::examine: examine(address, command.count); break;
        case CommandKind::print:
            if (command.location.current_pc) say("$pc = " + name_of(address) + " (" + hex(address) + ")");
            else say(name_of(address) + " = " + std::to_string(read_guest_word(address)));
            break;
        case CommandKind::set_var: {
            std::int64_t value = command.value.offset;
            guest_addr named;
            if (command.value.current_pc || !command.value.symbol.empty()) {
                if (std::string error = resolve(command.value, named); !error.empty()) return complain(error);
                value = named;
            }
            write_guest_word(address, value);
            refresh_watched_values();
            break;
        }
        case CommandKind::info_breakpoints: list_points(); break;
        case CommandKind::info_cores: list_cores(); break;
        case CommandKind::backtrace: backtrace(); break;
        case CommandKind::disassemble: disassemble(command.has_location, command.location); break;
        case CommandKind::select_core:
            if (!command.numbers.empty()) {
                if (command.numbers[0] >= served_cores())
                    return complain("no core " + std::to_string(command.numbers[0]) + " (cores 0 to " +
                                    std::to_string(served_cores() - 1) + " have a host thread)");
                session.current_core = command.numbers[0];
            }
            say("Current core is " + std::to_string(session.current_core));
            break;
        case CommandKind::help: std::fputs(debugger_help, stdout); break;
        case CommandKind::quit: session.ended = true; break;
    }
}

void show_trace_line(int core, const Executed& e) {
    std::string line = describe_step(symbols(), core, e);
    line += '\n';
    std::fputs(line.c_str(), session.trace_out);
}

// Sets the session and the machine up; false when the trace file cannot be made.
bool open_session(const Program& program, const SqrunOptions& options) {
    session.program = &program;
    session.options = &options;
    session.trace_out = stderr;
    if (!options.trace_file.empty()) {
        session.trace_out = std::fopen(options.trace_file.c_str(), "w");
        if (session.trace_out == nullptr) {
            std::perror(("sqrun: " + options.trace_file).c_str());
            return false;
        }
    }
    DebugSettings settings{options.narrow, options.max_instructions, options.timeout_seconds, options.trace_count,
                           options.profile};
    open_debug_machine(settings, options.trace_count > 0 ? InstructionShow(show_trace_line) : InstructionShow{});
    session.began = std::chrono::steady_clock::now();
    return true;
}

void close_session() {
    std::fflush(session.trace_out);
    if (session.trace_out != stderr) std::fclose(session.trace_out);
    if (session.options->profile) {
        std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - session.began;
        std::fflush(stdout);
        std::fputs(format_profile(profile_counts(), symbols(), seconds.count()).c_str(), stderr);
    }
}

}  // namespace

int run_debugger(const Program& program, const SqrunOptions& options, const std::vector<std::string>& commands) {
    if (!open_session(program, options)) return EXIT_FAILURE;
    for (const std::string& line : commands) {
        if (session.ended) break;
        execute(line);
    }
    std::string line;
    while (!options.batch && !session.ended && read_command_line("(sqrun) ", line)) {
        // Ctrl-C at the prompt only abandons the line typed.
        clear_interrupt();
        execute(line);
    }
    close_session();
    return session.status;
}

int run_checked(const Program& program, const SqrunOptions& options) {
    if (!open_session(program, options)) return EXIT_FAILURE;
    Stop stop = run_debug_machine();
    int status = console_exit_status();
    if (stop.kind != StopKind::power_off) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n",
                     run_end_message(options, run_end_of(stop.kind), symbols(), stop.core, debug_core_pc).c_str());
        status = stopped_status;
    }
    close_session();
    return status;
}
