/*
 * Drives a gdb-style debugging session over the debug machine. execute parses one command line and
 * dispatches it, and every run command goes through go, which calls run_debug_machine and passes
 * each stop to report until a stop counts. The global session holds the state the commands share:
 * whether the program started or exited, the current core and selected frame, the list position
 * and the exit status. The line-stepping commands build a StepUntil predicate over each next pc
 * and the frame depth, so line, call and return boundaries are decided one instruction at a time.
 * run_debugger and run_checked both open the session first and close it last, which writes or
 * flushes the trace and prints any profile.
 */
#include "tools/sqrun/debugger.h"

#include <algorithm>
#include <cinttypes>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/memory_map.h"
#include "tools/sqrun/console.h"
#include "tools/sqrun/debug_machine.h"
#include "tools/sqrun/debug_session.h"
#include "tools/sqrun/instruction_text.h"
#include "tools/sqrun/interrupt.h"
#include "tools/sqrun/line_reader.h"
#include "tools/sqrun/run_checks.h"
#include "tools/sqrun/stop_messages.h"

// Shared by every command and both entry points; open_session fills its program, options,
// expressions and trace stream before any command reads them.
DebugSession session;

namespace {

// Maps the stop kinds that end a run early to a RunEnd; any kind other than the instruction limit
// and the timeout is reported as an interrupt.
RunEnd run_end_of(StopKind kind) {
    if (kind == StopKind::instruction_limit) return RunEnd::instruction_limit;
    if (kind == StopKind::timeout) return RunEnd::timeout;
    return RunEnd::interrupt;
}

// Sets why to the message for complain, and returns true only between run and the program's exit.
bool running(const char*& why) {
    why = !session.started || session.exited ? "The program is not being run." : nullptr;
    return why == nullptr;
}

// Whether a stop at a breakpoint counts: its ignore count spent and its
// condition true (an error in the condition stops, as it should be seen).
bool breakpoint_counts(StopPoint& point) {
    // The ignore count set by continue N is spent first: with ignore 2, the next two hits return
    // false and the third goes on to the condition.
    if (point.ignore > 0) {
        --point.ignore;
        return false;
    }
    if (point.condition.empty()) return true;
    // The condition is evaluated in the innermost frame of the current core, where the stop
    // happened, not in the selected frame.
    FrameScope scope(current_frames().front());
    CValue value;
    std::string error = session.expressions->evaluate(point.condition, scope, value);
    if (!error.empty()) {
        complain("Error in testing condition for breakpoint " + std::to_string(point.number) + ":");
        complain(error);
        return true;
    }
    // Any nonzero bits count as true, as in C.
    return value.bits != 0;
}

// Whether a C watchpoint's value changed as C sees it (a neighbouring byte
// of the watched word may have changed instead); takes in the new text.
bool watch_counts(StopPoint& point, std::string& old_text) {
    // A watchpoint set on a plain address has no expression, so every change to its word counts.
    if (point.expression.empty()) return true;
    FrameScope scope(current_frames().front());
    CValue value;
    // A failed evaluation is shown as <unreadable>; it is still compared with the last text, so a
    // move between readable and unreadable counts as a change.
    std::string now = session.expressions->evaluate(point.expression, scope, value).empty()
                          ? session.expressions->format(value, scope)
                          : "<unreadable>";
    // Equal text means only other bytes of the watched word changed, and point.shown keeps its old
    // text.
    if (now == point.shown) return false;
    old_text = point.shown;
    point.shown = now;
    return true;
}

// frame_line forces the frame description; without line information the frame is always described,
// because there is no source line to show.
void show_location(bool frame_line, bool with_address) {
    SourceFrame frame = current_frames().front();
    const DebugLine* line = debug_info().line_at(frame.activation.pc);
    if (frame_line || !line) say(describe_frame(frame, with_address));
    if (line) {
        say(line_text(line->file, line->line));
        session.list_file = line->file;
        session.list_line = std::max(1, line->line - 5);
    }
}

// Shows a stop; returns false for one that does not count (the run goes on).
bool report(const Stop& stop, bool& c_stop) {
    // c_stop tells go that the stop was shown in C terms, so the displays should follow it.
    c_stop = false;
    switch (stop.kind) {
    case StopKind::breakpoint: {
        session.current_core = stop.core;
        session.selected_frame = 0;
        StopPoint* point = debug_stop_points().find(stop.point);
        if (!point || !breakpoint_counts(*point)) {
            // Takes back one from hits, so a crossing that was skipped is not left in the hit
            // count.
            if (point) --point->hits;
            return false;
        }
        std::string kind = point->temporary ? "Temporary breakpoint " : "Breakpoint ";
        // A temporary point is removed before it is shown; point is not touched after this, and
        // the messages use stop.point instead.
        if (point->temporary) debug_stop_points().remove(point->number);
        // With line information the stop is shown in source terms and counts as a C stop;
        // otherwise only the core and the pc's symbol name are printed.
        if (debug_info().line_at(stop.pc)) {
            say("");
            say(kind + std::to_string(stop.point) + ", " + describe_frame(current_frames().front(), false));
            show_location(false, false);
            c_stop = true;
        } else {
            say(kind + std::to_string(stop.point) + ", core " + std::to_string(stop.core) + " at " + name_of(stop.pc));
        }
        return true;
    }
    case StopKind::watchpoint: {
        // A write made by the host has no guest core, so the current core stays as it was.
        if (!stop.by_host) session.current_core = stop.core;
        session.selected_frame = 0;
        StopPoint* point = debug_stop_points().find(stop.point);
        std::string old_text;
        if (point && !point->expression.empty()) {
            if (!watch_counts(*point, old_text)) {
                --point->hits;
                return false;
            }
            say("");
            say("Hardware watchpoint " + std::to_string(stop.point) + ": " + point->expression);
            say("");
            say("Old value = " + old_text);
            say("New value = " + point->shown);
            show_location(true, false);
            c_stop = true;
            return true;
        }
        // Address watchpoints report the raw old and new words and who wrote them.
        std::string by = stop.by_host ? "the host" : "core " + std::to_string(stop.core) + " at " + name_of(stop.pc);
        say("Watchpoint " + std::to_string(stop.point) + ": " + (point ? point->what : "?") + " changed by " + by);
        say("Old value = " + std::to_string(stop.old_value));
        say("New value = " + std::to_string(stop.new_value));
        return true;
    }
    // Nothing is printed here: stepi prints each instruction through go's show, and the line
    // commands show the location themselves.
    case StopKind::stepped: session.selected_frame = 0; return true;
    case StopKind::power_off:
        // Marking the session exited makes running() refuse further run commands; the status is
        // the guest's console exit status.
        session.exited = true;
        session.status = console_exit_status();
        say("[program exited with status " + std::to_string(session.status) + "]");
        return true;
    default:
        session.current_core = stop.core;
        session.selected_frame = 0;
        complain(run_end_message(*session.options, run_end_of(stop.kind), session.program->symbols, stop.core,
                                 debug_core_pc));
        // In batch mode a limit, timeout or interrupt ends the session with stopped_status, which
        // run_debugger returns; at the prompt the session goes on.
        if (session.options->batch) {
            session.ended = true;
            session.status = stopped_status;
        }
        return true;
    }
}

// Runs until a stop that counts and shows it; the kind of that stop.
StopKind go(int step_core = -1, std::uint64_t steps = 0, const StepUntil& until = {}, bool* c_stop = nullptr) {
    // A positive step count with no predicate is stepi, so each executed instruction is printed;
    // line stepping passes a predicate and prints nothing per instruction.
    InstructionShow show;
    if (steps > 0 && !until)
        show = [](int core, const Executed& e) { say(describe_step(session.program->symbols, core, e)); };
    for (;;) {
        Stop stop = run_debug_machine(step_core, steps, show, until);
        bool shown_in_c = false;
        // A stop that does not count restarts the machine with the same core, step count and
        // predicate.
        if (!report(stop, shown_in_c)) continue;
        if (c_stop) *c_stop = shown_in_c;
        if (shown_in_c) show_displays();
        return stop.kind;
    }
}

// The current core's pc masked by guest_address_mask, as used for line lookups and to match
// breakpoint addresses.
std::uint64_t pc_now() { return debug_core_pc(session.current_core) & guest_address_mask; }

// step and next: on to the next line of the program's own code, into
// calls (step) or over them (next); until: over them, and never back to a
// line above (out of a loop). A return ends the line too.
void step_lines(CommandKind kind, std::uint64_t count) {
    const DebugInfo& info = debug_info();
    // Each pass steps one line; the loop ends early once the program exits or the session ends.
    for (std::uint64_t n = 0; n < count && !session.exited && !session.ended; ++n) {
        std::vector<SourceFrame> frames = current_frames();
        const DebugFunction* start = frames.front().function;
        const DebugLine* at = info.line_at(pc_now());
        const int start_line = at ? at->line : 0;
        const std::size_t depth = frames.size();
        // back is the return address into the caller; with only one frame there is no caller, and
        // it is set to all ones.
        const std::uint64_t back = depth > 1 ? frames[1].activation.pc : ~std::uint64_t{0};
        const bool into = kind == CommandKind::step;
        // Called with each next pc. Reaching the return address with fewer frames than at the
        // start ends the step, since the function returned; apart from that, only a pc that starts
        // a line can end it.
        StepUntil until = [&](std::uint64_t pc) {
            if (pc == back) return frames_at(pc).size() < depth;
            if (!info.starts_line(pc)) return false;
            const DebugFunction* f = info.function_at(pc);
            // Entering another function: step stops at its first line start, next and until run
            // on, except when the step began outside any debug function, where any line start ends
            // it.
            if (f != start) return into || !start;
            const DebugLine* line = info.line_at(pc);
            // The line being left never ends the step, even when it is reached again.
            if (line->line == start_line) return false;
            // For until a lower line number (a loop's jump back) keeps running, so the loop runs
            // through to the line after it.
            if (kind == CommandKind::until && line->line < start_line) return false;
            // next and until stop only at the starting depth or shallower, which steps over
            // recursive calls to the same function.
            return into || frames_at(pc).size() <= depth;
        };
        bool c_stop = false;
        // A step count of all ones leaves it to the predicate to end the run.
        StopKind stopped = go(session.current_core, ~std::uint64_t{0}, until, &c_stop);
        // Any other stop, such as a breakpoint, watchpoint, exit or limit, has already been
        // reported by go and ends the remaining passes.
        if (stopped != StopKind::stepped) return;
        std::vector<SourceFrame> now = current_frames();
        // The frame line is shown only when the step changed function or depth, as on entering a
        // call or returning from one.
        show_location(now.front().function != start || now.size() != depth, false);
        show_displays();
    }
}

// until LOCATION and advance LOCATION: there, or out of the current call.
void run_to(const std::string& where) {
    guest_addr target;
    std::string what;
    if (std::string error = resolve_code_location(where, target, what); !error.empty()) return complain(error);
    std::vector<SourceFrame> frames = current_frames();
    const std::size_t depth = frames.size();
    const std::uint64_t back = depth > 1 ? frames[1].activation.pc : ~std::uint64_t{0};
    // Stops at the target, or at the caller's return address once the frame count has dropped, so
    // a target that is never reached still stops when the current call returns.
    StepUntil until = [&](std::uint64_t pc) {
        return pc == target || (pc == back && frames_at(pc).size() < depth);
    };
    bool c_stop = false;
    if (go(session.current_core, ~std::uint64_t{0}, until, &c_stop) != StopKind::stepped) return;
    // The address is printed as well when the stop is not at a line start, as after returning into
    // the middle of a caller's line.
    show_location(true, !debug_info().starts_line(pc_now()));
    show_displays();
}

// Runs the selected frame until it returns, prints where control came back and, when the
// function's return type is known and not void, the returned value recorded as a $ history entry.
void finish() {
    std::vector<SourceFrame> frames = current_frames();
    std::size_t level = static_cast<std::size_t>(session.selected_frame);
    // Refused for the outermost frame, which has no caller, and for a frame with no debug
    // function, which has no type to read the result with.
    if (level + 1 >= frames.size() || !frames[level].function)
        return complain("\"finish\" not meaningful in the outermost frame.");
    say("Run till exit from " + frame_line(frames[level], level));
    const std::uint64_t back = frames[level + 1].activation.pc;
    // depth is the frame count once the selected frame has returned: with 4 frames and level 1
    // selected, back is frame 2's pc and depth is 4 - 1 - 1 = 2.
    const std::size_t depth = frames.size() - level - 1;
    const DebugFunction* function = frames[level].function;
    // Requiring the exact depth keeps a deeper, recursive call that returns to the same address
    // from ending finish early.
    StepUntil until = [&](std::uint64_t pc) { return pc == back && frames_at(pc).size() == depth; };
    if (go(session.current_core, ~std::uint64_t{0}, until) != StopKind::stepped) return;
    SourceFrame frame = current_frames().front();
    say(describe_frame(frame, !debug_info().starts_line(frame.activation.pc)));
    if (const DebugLine* line = debug_info().line_at(frame.activation.pc)) {
        say(line_text(line->file, line->line));
        session.list_file = line->file;
        session.list_line = std::max(1, line->line - 5);
    }
    // The value returned: in cc_rv, or for a struct at the address there.
    const auto& types = session.expressions->types();
    // The return type is the base of the function's type entry; it is -1 when the function has no
    // type.
    int type = function->type >= 0 ? types[static_cast<std::size_t>(function->type)].base : -1;
    // The result is read through the guest symbol cc_rv; without that symbol no value is shown.
    auto rv = std::find_if(session.program->symbols.begin(), session.program->symbols.end(),
                           [](const GuestSymbol& s) { return s.name == "cc_rv"; });
    if (type >= 0 && types[static_cast<std::size_t>(type)].kind != DebugType::Void && rv != session.program->symbols.end()) {
        CValue value;
        value.type = type;
        value.place = {ValuePlace::word, rv->value};
        std::int64_t word;
        auto kind = types[static_cast<std::size_t>(type)].kind;
        // For a struct or union, cc_rv holds the address of the result, so the value is placed in
        // memory at that address; if the word cannot be read, the value stays at cc_rv itself.
        if ((kind == DebugType::Struct || kind == DebugType::Union) && read_word(rv->value, word))
            value.place = {ValuePlace::memory, static_cast<std::uint64_t>(word)};
        FrameScope scope(frame);
        int number = session.expressions->record(value, scope);
        say("Value returned is $" + std::to_string(number) + " = " + session.expressions->format(value, scope));
    }
    show_displays();
}

// Splits run's argument text at spaces and tabs, with single or double quotes grouping and then
// dropped: a "b c" d gives a, b c and d, and x"y z" gives one word, xy z. A pair of empty quotes
// still yields an empty argument, and an unclosed quote runs to the end.
std::vector<std::string> split_arguments(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
            else word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

void add_breakpoint(const DebugCommand& command, bool temporary) {
    std::string where = command.text;
    // With no location the breakpoint goes at the current pc, which exists only after run.
    if (where.empty()) {
        if (!session.started) return complain("No default breakpoint location now selected.");
        where = hex_of(pc_now());
    }
    guest_addr address;
    std::string what;
    if (std::string error = resolve_code_location(where, address, what); !error.empty()) return complain(error);
    // what describes the location; an address without one is labelled by its symbol name, and the
    // message below takes the matching form.
    int n = debug_stop_points().add_break(address, what.empty() ? name_of(address) : what);
    StopPoint* point = debug_stop_points().find(n);
    // The condition and the temporary flag are set on the stored point, found again by its number.
    point->condition = command.condition;
    point->temporary = temporary;
    std::string kind = temporary ? "Temporary breakpoint " : "Breakpoint ";
    if (what.empty())
        say(kind + std::to_string(n) + " at " + name_of(address) + " (" + hex_of(address) + ")");
    else
        say(kind + std::to_string(n) + " at " + hex_of(address) + ": " + what + ".");
}

void add_watch(const std::string& text) {
    // With debug information, text is first tried as a C expression: a value in memory or in a
    // word is watched at that address, with its formatted text kept so that later changes are
    // judged as C values.
    if (!debug_info().empty()) {
        FrameScope scope(selected_frame());
        CValue value;
        std::string error = session.expressions->evaluate(text, scope, value);
        if (error.empty() && (value.place.kind == ValuePlace::memory || value.place.kind == ValuePlace::word ||
                              value.place.kind == ValuePlace::negated_word)) {
            guest_addr at = static_cast<guest_addr>(value.place.address);
            // The whole 8-byte word must lie inside guest memory.
            if (value.place.address > guest_memory_size - 8) return complain("Cannot watch memory at " + hex_of(at));
            int n = debug_stop_points().add_watch(at, text, read_guest_word(at));
            StopPoint* point = debug_stop_points().find(n);
            point->expression = text;
            point->shown = session.expressions->format(value, scope);
            say("Hardware watchpoint " + std::to_string(n) + ": " + text);
            return;
        }
        Location where;
        // An expression error is reported only when text is not a plain location either; a valid
        // expression that has no address, such as a constant, is refused.
        if (!error.empty() && !parse_location(text, where).empty()) return complain(error);
        if (error.empty()) return complain("Cannot watch constant value `" + text + "'.");
    }
    // Without debug information, or for text that only parses as a location, the word at the
    // resolved address is watched with no expression.
    Location where;
    if (std::string error = parse_location(text, where); !error.empty()) return complain(error);
    guest_addr address;
    if (std::string error = resolve(where, address); !error.empty()) return complain(error);
    int n = debug_stop_points().add_watch(address, name_of(address), read_guest_word(address));
    say("Watchpoint " + std::to_string(n) + ": " + name_of(address));
}

// Selects call level, or the outermost or innermost one on the way there.
void select_frame(int level) {
    std::vector<SourceFrame> frames = current_frames();
    const int outermost = static_cast<int>(frames.size()) - 1;
    // Refuses only when already at the end it is asked to pass; otherwise an out-of-range level is
    // clamped, so up 5 from level 1 of 3 frames selects level 2.
    if (level < 0 && session.selected_frame == 0) return complain("Bottom (innermost) frame selected; you cannot go down.");
    if (level > outermost && session.selected_frame == outermost)
        return complain("Initial frame selected; you cannot go up.");
    level = std::clamp(level, 0, outermost);
    session.selected_frame = level;
    const SourceFrame& f = frames[static_cast<std::size_t>(level)];
    say(frame_line(f, static_cast<std::size_t>(level)));
    // Selecting a frame also moves the list position to a few lines above that frame's line.
    if (const DebugLine* line = debug_info().line_at(f.activation.pc)) {
        say(line_text(line->file, line->line));
        session.list_file = line->file;
        session.list_line = std::max(1, line->line - 5);
    }
}

// Parses one command line and dispatches it; parse errors, and run commands given while no program
// is running, are reported with complain and do nothing else.
void execute(const std::string& line) {
    DebugCommand command;
    if (std::string error = parse_debug_command(line, command); !error.empty()) return complain(error);
    const char* why;
    switch (command.kind) {
    case CommandKind::nothing: break;
    case CommandKind::break_at: add_breakpoint(command, false); break;
    case CommandKind::tbreak: add_breakpoint(command, true); break;
    case CommandKind::watch: add_watch(command.text); break;
    case CommandKind::delete_points:
        // With no numbers every point is deleted; each unknown number is reported, and the others
        // are still removed.
        if (command.numbers.empty()) debug_stop_points().clear();
        for (int n : command.numbers)
            if (!debug_stop_points().remove(n)) complain("No breakpoint number " + std::to_string(n) + ".");
        break;
    case CommandKind::run: {
        // The program runs at most once a session; continue resumes it.
        if (session.exited) return complain("the program has exited (sqrun runs it once)");
        if (session.started) return complain("the program is already running (continue goes on)");
        if (!command.text.empty()) {
            std::vector<std::string> args = split_arguments(command.text);
            // Arguments given to run go to set_program_arguments with the image path first, as
            // argument zero.
            args.insert(args.begin(), session.options->image);
            set_program_arguments(std::move(args));
        }
        session.started = true;
        go();
        break;
    }
    case CommandKind::continue_run:
        if (!running(why)) return complain(why);
        // continue N makes each breakpoint at the current pc ignore its next N - 1 crossings, so
        // continue 3 sets ignore to 2, which breakpoint_counts then spends.
        if (command.has_count && command.count > 1) {
            for (StopPoint& p : debug_stop_points().all())
                if (!p.watch && p.address == pc_now()) {
                    p.ignore = command.count - 1;
                    say("Will ignore next " + std::to_string(p.ignore) + " crossings of breakpoint " +
                        std::to_string(p.number) + ".  Continuing.");
                }
        }
        go();
        break;
    case CommandKind::next:
    case CommandKind::step:
        if (!running(why)) return complain(why);
        // Line stepping needs line information; stepi works without it.
        if (debug_info().empty()) return complain("no line information: the program is not a C program (stepi steps)");
        step_lines(command.kind, command.count);
        break;
    case CommandKind::until:
        if (!running(why)) return complain(why);
        if (debug_info().empty()) return complain("no line information: the program is not a C program (stepi steps)");
        // until with no location steps one line with the until rule; with a location it runs there
        // as advance does.
        if (command.text.empty()) step_lines(command.kind, 1);
        else run_to(command.text);
        break;
    case CommandKind::advance:
        if (!running(why)) return complain(why);
        run_to(command.text);
        break;
    case CommandKind::stepi:
        if (!running(why)) return complain(why);
        // stepi steps only the current core, so that core must be running.
        if (!core_running(session.current_core))
            return complain("core " + std::to_string(session.current_core) + " is not running");
        go(session.current_core, command.count);
        break;
    case CommandKind::finish:
        if (!running(why)) return complain(why);
        finish();
        break;
    case CommandKind::list: list_source(command.text); break;
    case CommandKind::print: print_value(command); break;
    case CommandKind::set_var: set_variable(command.text); break;
    case CommandKind::display: add_display(command); break;
    case CommandKind::undisplay:
        if (command.numbers.empty()) session.displays.clear();
        for (int n : command.numbers)
            std::erase_if(session.displays, [&](const DebugSession::Display& d) { return d.number == n; });
        break;
    case CommandKind::examine: examine(command); break;
    case CommandKind::info: show_info(command); break;
    case CommandKind::backtrace: backtrace(command); break;
    case CommandKind::frame:
        if (!running(why)) return complain("No stack.");
        // Only a level beyond the last frame is refused here; with no number the selected frame is
        // shown again.
        if (!command.numbers.empty() && command.numbers[0] >= static_cast<int>(current_frames().size()))
            return complain("No frame at level " + std::to_string(command.numbers[0]) + ".");
        select_frame(command.numbers.empty() ? session.selected_frame : command.numbers[0]);
        break;
    case CommandKind::up:
        if (!running(why)) return complain("No stack.");
        // The count is capped at a million before it is added, which keeps the int sum in range;
        // select_frame then clamps the level.
        select_frame(session.selected_frame + static_cast<int>(std::min<std::uint64_t>(command.count, 1'000'000)));
        break;
    case CommandKind::down:
        if (!running(why)) return complain("No stack.");
        select_frame(session.selected_frame - static_cast<int>(std::min<std::uint64_t>(command.count, 1'000'000)));
        break;
    case CommandKind::ptype: show_type(command.text, true); break;
    case CommandKind::whatis: show_type(command.text, false); break;
    case CommandKind::disassemble: disassemble(command.text); break;
    case CommandKind::select_core:
        if (!command.numbers.empty()) {
            // Only cores with a host thread, 0 to served_cores() - 1, can be selected; with no
            // number the current core is only reported.
            if (command.numbers[0] >= served_cores())
                return complain("no core " + std::to_string(command.numbers[0]) + " (cores 0 to " +
                                std::to_string(served_cores() - 1) + " have a host thread)");
            session.current_core = command.numbers[0];
            session.selected_frame = 0;
        }
        say("Current core is " + std::to_string(session.current_core));
        break;
    case CommandKind::help: std::fputs(debugger_help().c_str(), stdout); break;
    // ended stops both command loops in run_debugger.
    case CommandKind::quit: session.ended = true; break;
    }
}

// Writes each executed instruction to the trace stream, which is stderr unless a trace file was
// opened.
void show_trace_line(int core, const Executed& e) {
    std::string line = describe_step(session.program->symbols, core, e);
    line += '\n';
    std::fputs(line.c_str(), session.trace_out);
}

// Sets the session and the machine up; false when the trace file cannot be made.
bool open_session(const Program& program, const SqrunOptions& options) {
    session.program = &program;
    session.options = &options;
    // The expression evaluator is built from the program's debug information and is shared by
    // breakpoint conditions, watchpoints, finish and the printing commands.
    session.expressions = std::make_unique<CExpressions>(program.debug);
    session.trace_out = stderr;
    if (!options.trace_file.empty()) {
        session.trace_out = std::fopen(options.trace_file.c_str(), "w");
        if (session.trace_out == nullptr) {
            std::perror(("sqrun: " + options.trace_file).c_str());
            return false;
        }
    }
    DebugSettings settings{options.narrow, options.max_instructions, options.timeout_seconds, options.trace_count,
                           options.profile, options.cores};
    // Instructions are traced through show_trace_line only when trace_count is positive.
    open_debug_machine(settings, options.trace_count > 0 ? InstructionShow(show_trace_line) : InstructionShow{});
    // Start time for the profile report printed by close_session.
    session.began = std::chrono::steady_clock::now();
    return true;
}

// Ends the session; false when the trace file could not be written.
bool close_session() {
    bool written = true;
    // A trace file is checked and then closed; a close failure is reported only when the check
    // passed, so one failure gives one message.
    if (session.trace_out != stderr) {
        written = check_written(session.trace_out, session.options->trace_file);
        if (std::fclose(session.trace_out) != 0 && written) {
            std::fprintf(stderr, "sqrun: cannot write %s: %s\n", session.options->trace_file.c_str(), std::strerror(errno));
            written = false;
        }
    } else {
        std::fflush(stderr);
    }
    if (session.options->profile) {
        std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - session.began;
        // stdout is flushed first so that the program's output comes before the profile report.
        std::fflush(stdout);
        std::fputs(profile_report(*session.program, *session.options, seconds.count()).c_str(), stderr);
    }
    return written;
}

}  // namespace

int run_debugger(const Program& program, const SqrunOptions& options, const std::vector<std::string>& commands) {
    // Commands given up front run in order until one ends the session; then, unless in batch mode,
    // the prompt reads more until quit or end of input.
    if (!open_session(program, options)) return EXIT_FAILURE;
    // Run checks are started before any command can run the program.
    start_run_checks(program, options);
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
    // A failed trace write changes only a zero status into failure, so a guest or stop status is
    // kept.
    if (!close_session() && session.status == 0) return EXIT_FAILURE;
    return session.status;
}

int run_checked(const Program& program, const SqrunOptions& options) {
    if (!open_session(program, options)) return EXIT_FAILURE;
    start_run_checks(program, options);
    // Runs with no core, step count or predicate, to whatever stop the machine reaches first.
    Stop stop = run_debug_machine();
    int status = console_exit_status();
    // A failed check gives its report and check_failed_status, power_off the guest's status, and
    // any other stop the end message and stopped_status.
    if (stop.kind == StopKind::check_failed) {
        std::fflush(stdout);
        std::fputs(check_report(program, check_fault()).c_str(), stderr);
        status = check_failed_status;
    } else if (stop.kind != StopKind::power_off) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n",
                     run_end_message(options, run_end_of(stop.kind), program.symbols, stop.core, debug_core_pc).c_str());
        status = stopped_status;
    }
    if (!close_session() && status == 0) return EXIT_FAILURE;
    return status;
}
