// The debugger's views: values, types, source, the stack, memory and the
// machine's state, as the commands print them.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <regex>

#include "core/memory_map.h"
#include "tools/sqrun/debug_machine.h"
#include "tools/sqrun/debug_session.h"
#include "tools/sqrun/instruction_text.h"

namespace {

// The most instructions disassemble shows, and the most words backtrace reads.
constexpr std::uint64_t max_disassembly = 64;
// The backtrace scan reads at most this many words (512 KiB) above the stack pointer. The same
// bound limits how far above it a stack start read from the image is accepted.
constexpr std::uint64_t max_stack_words = 65536;
// Caps examine's count: x/100000 reads at most 4096 units.
constexpr std::uint64_t max_examined = 4096;

// The binary searches below (symbol_at_exactly, disassemble) rely on this table being ordered by
// value.
const SymbolTable& symbols() { return session.program->symbols; }

// Masked with guest_address_mask, so bits above the address range do not reach lookups or
// comparisons with symbol values.
std::uint64_t pc_now() { return debug_core_pc(session.current_core) & guest_address_mask; }

// A linear search that returns the first symbol with exactly this name, or nullptr when none has
// it.
const GuestSymbol* symbol_named(std::string_view name) {
    auto found = std::find_if(symbols().begin(), symbols().end(), [&](const GuestSymbol& s) { return s.name == name; });
    return found == symbols().end() ? nullptr : &*found;
}

// lower_bound finds the first symbol whose value is at or after the address. It counts only when
// its value is exactly the address, so an address inside a symbol's range gives nullptr. When
// several symbols share a value, the first of them is returned.
const GuestSymbol* symbol_at_exactly(std::uint64_t address) {
    auto at = std::lower_bound(symbols().begin(), symbols().end(), address,
                               [](const GuestSymbol& s, std::uint64_t a) { return s.value < a; });
    return at != symbols().end() && at->value == address ? &*at : nullptr;
}

std::string file_name(int file) {
    const auto& files = debug_info().files;
    return file >= 0 && file < static_cast<int>(files.size()) ? files[static_cast<std::size_t>(file)] : "??";
}

// The first call for a file reads it and caches its lines in session.sources by file number. A
// file that cannot be opened caches an empty vector, so it is not retried and reads as zero lines.
// The returned reference stays valid, because std::map entries do not move when others are added.
const std::vector<std::string>& source_of(int file) {
    auto it = session.sources.find(file);
    if (it != session.sources.end()) return it->second;
    std::vector<std::string> lines;
    std::string path = file_name(file);
    // A relative path starts where the compiler ran.
    std::ifstream in(path[0] == '/' || debug_info().directory.empty() ? path : debug_info().directory + "/" + path);
    // getline drops the newline, and a last line without one is still kept.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return session.sources[file] = std::move(lines);
}

// Evaluates text in the selected frame; "" or the error.
std::string evaluate(const std::string& text, FrameScope& scope, CValue& value) {
    // Without debug information there are no C names to evaluate, so this message is returned
    // instead of calling the expression engine.
    if (debug_info().empty()) return "No symbol table is loaded.";
    return session.expressions->evaluate(text, scope, value);
}

// The arguments of a frame as "row=3, c=0".
std::string arguments_of(const SourceFrame& frame) {
    // Produces "" for a frame with no known function. Otherwise each parameter appears in the
    // order of the function's variable list, formatted with no format letter.
    std::string text;
    if (!frame.function) return text;
    FrameScope scope(frame);
    for (const DebugVariable& v : frame.function->variables) {
        if (v.role != DebugVariable::param) continue;
        CValue value;
        value.type = v.type;
        // The parameter's place is found through the frame, reading saved words with read_word.
        value.place = variable_place(frame, v, read_word);
        if (!text.empty()) text += ", ";
        text += v.name + "=" + session.expressions->format(value, scope, 0, false);
    }
    return text;
}

void show_variables(const SourceFrame& frame, bool params) {
    // A frame without a known function has no variables to list.
    if (!frame.function) return say(params ? "No symbol table info available." : "No symbol table info available.");
    // The line at the frame's pc decides which locals are in scope. When the pc has no line
    // record, every local is shown.
    const DebugLine* line = debug_info().line_at(frame.activation.pc);
    std::vector<const DebugVariable*> shown;
    for (const DebugVariable& v : frame.function->variables) {
        if ((v.role == DebugVariable::param) != params) continue;
        if (!params && line && (line->line < v.first_line || line->line > v.last_line)) continue;
        shown.push_back(&v);
    }
    // The innermost block's first, as they shadow the others.
    if (!params)
        std::stable_sort(shown.begin(), shown.end(),
                         [](const DebugVariable* a, const DebugVariable* b) { return a->first_line > b->first_line; });
    // Parameters are never filtered by line, so "No arguments." means the function has none.
    if (shown.empty()) return say(params ? "No arguments." : "No locals.");
    FrameScope scope(frame);
    for (const DebugVariable* v : shown) {
        CValue value;
        value.type = v->type;
        value.place = variable_place(frame, *v, read_word);
        say(v->name + " = " + session.expressions->format(value, scope, 0, false));
    }
}

// Splices the name into the type's text so it reads as a C declaration. "int [8]" with board gives
// "int board[8]", "int (int, int)" with ok gives "int ok(int, int)", "char *" with p gives "char
// *p", and anything else gets a space before the name. type must index the expression engine's
// type table.
std::string declaration_of(int type, const std::string& name) {
    std::string t = session.expressions->type_name(type);
    const auto& types = session.expressions->types();
    const DebugType& d = types[static_cast<std::size_t>(type)];
    if (d.kind == DebugType::Array) {
        std::size_t bracket = t.find(" [");
        if (bracket != std::string::npos) return t.substr(0, bracket) + " " + name + t.substr(bracket + 1);
    }
    if (d.kind == DebugType::Function) {
        std::size_t paren = t.find(" (");
        if (paren != std::string::npos) return t.substr(0, paren) + " " + name + t.substr(paren + 1);
    }
    if (!t.empty() && t.back() == '*') return t + name;
    return t + " " + name;
}

// An empty pattern becomes ".", which matches any non-empty name. A pattern std::regex rejects is
// reported and nothing is listed.
void list_symbols(const std::string& pattern, bool functions) {
    std::regex re;
    try {
        re = std::regex(pattern.empty() ? "." : pattern);
    } catch (const std::regex_error&) {
        return complain("Invalid regexp: " + pattern);
    }
    say(pattern.empty() ? (functions ? "All defined functions:" : "All defined variables:")
                        : std::string(functions ? "All functions matching regular expression \""
                                                : "All variables matching regular expression \"") +
                              pattern + "\":");
    // The nested maps sort rows by file number, then by name. A second entry with the same name in
    // the same file replaces the first.
    std::map<int, std::map<std::string, std::string>> by_file;
    if (functions) {
        // Functions with a negative type are skipped, since declaration_of needs a type index.
        for (const DebugFunction& f : debug_info().functions)
            if (std::regex_search(f.name, re) && f.type >= 0)
                by_file[f.file][f.name] = std::to_string(f.line) + ":\t" + declaration_of(f.type, f.name) + ";";
    } else {
        // Globals all go under file -1, so they print after one blank line and with no "File"
        // heading.
        for (const DebugVariable& v : debug_info().globals)
            if (std::regex_search(v.name, re)) by_file[-1][v.name] = declaration_of(v.type, v.name) + ";";
    }
    for (const auto& [file, rows] : by_file) {
        say("");
        if (file >= 0) say("File " + file_name(file) + ":");
        for (const auto& [name, row] : rows) say(row);
    }
}

// The line records of a file's line, or of the first line after it that
// has code.
std::uint64_t address_of_line(int file, int line, int& actual) {
    const DebugLine* best = nullptr;
    for (const DebugLine& l : debug_info().lines)
        if (l.file == file && l.line >= line && (!best || l.line < best->line)) best = &l;
    // 0 means the file has no code from that line on; actual is then left untouched.
    if (!best) return 0;
    actual = best->line;
    return best->address;
}

// The file that bare line numbers and list refer to, in order of preference. While running it is
// the selected frame's file, then the file list last showed, then main's file, and otherwise the
// first file. -1 means there are no files.
int current_file() {
    if (session.started && !session.exited)
        if (const DebugLine* l = debug_info().line_at(selected_frame().activation.pc)) return l->file;
    if (session.list_file >= 0) return session.list_file;
    if (const DebugFunction* main = debug_info().function_named("main")) return main->file;
    return debug_info().files.empty() ? -1 : 0;
}

bool all_digits(std::string_view s) {
    // The empty string is not all digits, so "file:" and "" fall through to the other forms.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A source position as list and break take it: FILE:LINE, LINE or FUNCTION.
bool source_position(const std::string& text, int& file, int& line, const DebugFunction*& function) {
    function = nullptr;
    // The last colon splits the text, so a file name that contains a colon still parses.
    std::size_t colon = text.rfind(':');
    if (colon != std::string::npos && all_digits(std::string_view(text).substr(colon + 1)) &&
        text.size() - colon < 10) {
        file = debug_info().file_named(std::string_view(text).substr(0, colon));
        line = std::stoi(text.substr(colon + 1));
        // A known number with an unknown file fails. The caller can then tell that apart from a
        // function name by looking for the colon again.
        return file >= 0;
    }
    // A bare number, also limited to 8 digits, refers to the current file.
    if (all_digits(text) && text.size() < 9) {
        file = current_file();
        line = std::stoi(text);
        return file >= 0;
    }
    // Anything else is taken as a function name, and the position is its declared line.
    function = debug_info().function_named(text);
    if (!function) return false;
    file = function->file;
    line = function->line;
    return true;
}

void show_frame_info(const SourceFrame& frame, std::size_t level) {
    // The whole chain is rebuilt so the caller (level + 1) and the callee (level - 1) can be named
    // next to this frame.
    std::vector<SourceFrame> frames = current_frames();
    std::string name = frame.function ? frame.function->name : name_of(frame.activation.pc);
    const DebugLine* line = debug_info().line_at(frame.activation.pc);
    say("Stack level " + std::to_string(level) + ", frame at " + hex_of(frame.activation.frame_at) + ":");
    std::string pc_line = " pc = " + hex_of(frame.activation.pc) + " in " + name;
    if (line) pc_line += " (" + file_name(line->file) + ":" + std::to_string(line->line) + ")";
    // The saved pc is the caller frame's pc, so it is shown only when a caller exists.
    if (level + 1 < frames.size()) pc_line += "; saved pc = " + hex_of(frames[level + 1].activation.pc);
    say(pc_line);
    if (level + 1 < frames.size()) say(" called by frame at " + hex_of(frames[level + 1].activation.frame_at));
    if (level > 0) say(" caller of frame at " + hex_of(frames[level - 1].activation.frame_at));
    if (frame.function) say(" source language c.");
    // The argument list's address is the activation's function block, or 0 when the activation has
    // no function.
    say(" Arglist at " + hex_of(frame.activation.function ? frame.activation.function->block : 0) + ", args: " +
        arguments_of(frame));
}

}  // namespace

// ------------------------------------------------------------ shared helpers

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void complain(const std::string& line) {
    // stdout is flushed first, so an error appears after the output printed before it even when
    // both streams share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string hex_of(std::uint64_t value) {
    char text[24];
    // No zero padding: 0x20990, not 0x0000000000020990.
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

// Strips bits above the guest address range before naming, so a tagged pc still finds its symbol.
std::string name_of(std::uint64_t address) { return describe_address(symbols(), address & guest_address_mask); }

bool read_word(std::uint64_t address, std::int64_t& value) {
    // Only addresses whose whole 8-byte word lies inside guest memory are read. Anything past size
    // - 8 fails and leaves value unchanged.
    if (address > guest_memory_size - 8) return false;
    value = read_guest_word(static_cast<guest_addr>(address));
    return true;
}

const DebugInfo& debug_info() { return session.program->debug; }

std::vector<SourceFrame> frames_at(std::uint64_t pc) {
    // The stack pointer is the word stored at the std_sp symbol. Without that symbol, or when the
    // word cannot be read, 0 is passed.
    const GuestSymbol* sp_symbol = symbol_named("std_sp");
    std::int64_t sp = 0;
    if (sp_symbol) read_word(sp_symbol->value, sp);
    return source_frames(*session.program, pc, static_cast<std::uint64_t>(sp), read_word);
}

std::vector<SourceFrame> current_frames() { return frames_at(pc_now()); }

SourceFrame selected_frame() {
    std::vector<SourceFrame> frames = current_frames();
    // A negative selection counts as the innermost frame, and a selection past the outermost falls
    // back to the innermost as well.
    std::size_t level = static_cast<std::size_t>(std::max(session.selected_frame, 0));
    return level < frames.size() ? frames[level] : frames.front();
}

bool FrameScope::variable(std::string_view name, int& type, ValuePlace& place) const {
    // Name lookup follows the frame's scope rules, with locals shadowing globals as
    // visible_variable decides. Each call recomputes the variable's place from the frame.
    const DebugVariable* v = visible_variable(debug_info(), frame_, name);
    if (!v) return false;
    type = v->type;
    place = variable_place(frame_, *v, read_word);
    return true;
}

bool FrameScope::read(std::uint64_t address, std::uint8_t* bytes, std::size_t count) const {
    // Written as count > size - address, so address + count cannot overflow. A read of zero bytes
    // at exactly the end of memory is accepted.
    if (address > guest_memory_size || count > guest_memory_size - address) return false;
    for (std::size_t k = 0; k < count; ++k) bytes[k] = read_guest_byte(static_cast<guest_addr>(address + k));
    return true;
}

bool FrameScope::write(std::uint64_t address, const std::uint8_t* bytes, std::size_t count) {
    if (address > guest_memory_size || count > guest_memory_size - address) return false;
    // Byte by byte, so a write that passes the range check never touches memory past the end.
    for (std::size_t k = 0; k < count; ++k) write_guest_byte(static_cast<guest_addr>(address + k), bytes[k]);
    return true;
}

// A name for an address inside a global or a function of the program, or
// at the entry of a library function.
std::string FrameScope::symbol_at(std::uint64_t address) const {
    // Offsets are shown in decimal: board with offset 12 gives "board+12".
    auto named = [](const std::string& name, std::uint64_t offset) {
        return offset == 0 ? name : name + "+" + std::to_string(offset);
    };
    // Globals are checked first, by their full size. A zero-sized global still claims its own
    // address, because the size is raised to at least 1.
    for (const DebugVariable& v : debug_info().globals) {
        auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(session.expressions->size_of(v.type), 1));
        if (address >= v.address && address - v.address < size) return named(v.name, address - v.address);
    }
    // Next comes any address inside a C function, named with its offset from the function's entry.
    if (const DebugFunction* f = debug_info().function_at(address)) return named(f->name, address - f->entry);
    // The library's functions by their entries.
    if (const GuestSymbol* s = symbol_at_exactly(address))
        for (const CFunctionFrame& f : session.program->frames)
            if (f.entry == address) return s->name;
    return "";
}

std::string source_line(int file, int line) {
    const std::vector<std::string>& lines = source_of(file);
    // Lines are numbered from 1. A number outside the file, or any line of an unreadable file,
    // gives "".
    return line >= 1 && line <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line - 1)] : "";
}

std::string line_text(int file, int line) {
    const std::vector<std::string>& lines = source_of(file);
    // Out of range, the file's name stands in for the text: "14\tin queens.c".
    if (line < 1 || line > static_cast<int>(lines.size()))
        return std::to_string(line) + "\tin " + file_name(file);
    return std::to_string(line) + "\t" + lines[static_cast<std::size_t>(line - 1)];
}

std::string describe_frame(const SourceFrame& frame, bool with_address) {
    char address[40];
    std::snprintf(address, sizeof address, "0x%016" PRIx64 " in ", frame.activation.pc);
    // A frame with no known function always shows its address and empty parentheses, whatever
    // with_address says.
    if (!frame.function) return address + name_of(frame.activation.pc) + " ()";
    std::string text = with_address ? address : "";
    text += frame.function->name + " (" + arguments_of(frame) + ")";
    // " at FILE:LINE" is added only when the pc has a line record.
    if (const DebugLine* line = debug_info().line_at(frame.activation.pc))
        text += " at " + file_name(line->file) + ":" + std::to_string(line->line);
    return text;
}

std::string frame_line(const SourceFrame& frame, std::size_t level) {
    // Only the innermost frame can sit exactly where a line starts, so every outer frame shows its
    // address.
    bool at_line = level == 0 && debug_info().starts_line(frame.activation.pc);
    return "#" + std::to_string(level) + "  " + describe_frame(frame, !at_line);
}

// The base is the current pc, a symbol's value, or 0 for a bare address, and the offset is added
// to it. A negative offset wraps through unsigned arithmetic, so a symbol at 0x200 with offset -8
// gives 0x1f8.
std::string resolve(const Location& where, guest_addr& address) {
    std::uint64_t base = 0;
    if (where.current_pc) {
        base = pc_now();
    } else if (!where.symbol.empty()) {
        const GuestSymbol* s = symbol_named(where.symbol);
        if (!s) return "no symbol '" + where.symbol + "'";
        base = s->value;
    }
    std::uint64_t at = base + static_cast<std::uint64_t>(where.offset);
    // The result must leave room for a whole word, as read_word requires. This holds for code
    // locations too.
    if (at > guest_memory_size - 8) return "address " + hex_of(at) + " is outside guest memory";
    address = static_cast<guest_addr>(at);
    return "";
}

std::string resolve_code_location(const std::string& text, guest_addr& address, std::string& what) {
    what.clear();
    // Source forms are tried only with debug information, and never for text starting with '*',
    // which always means a machine address.
    if (!debug_info().empty() && !text.empty() && text[0] != '*') {
        int file, line;
        const DebugFunction* function;
        if (source_position(text, file, line, function)) {
            if (function) {
                // A function breaks at its body, after its entry. The line shown is the one
                // recorded at the body, or else the function's declared line.
                address = static_cast<guest_addr>(function->body);
                const DebugLine* l = debug_info().line_at(function->body);
                what = "file " + file_name(function->file) + ", line " + std::to_string(l ? l->line : function->line);
                return "";
            }
            int actual = 0;
            std::uint64_t at = address_of_line(file, line, actual);
            // Address 0 is address_of_line's "no code" answer, so it is reported as a missing
            // line.
            if (at == 0) return "No line " + std::to_string(line) + " in file \"" + file_name(file) + "\".";
            address = static_cast<guest_addr>(at);
            what = "file " + file_name(file) + ", line " + std::to_string(actual);
            return "";
        }
        // Text shaped like FILE:LINE that source_position rejected is reported as either an
        // unknown file or a line without code. It is not tried as a symbol.
        std::size_t colon = text.rfind(':');
        if (colon != std::string::npos && all_digits(std::string_view(text).substr(colon + 1)))
            return debug_info().file_named(std::string_view(text).substr(0, colon)) < 0
                       ? "No source file named " + text.substr(0, colon) + "."
                       : "No line " + text.substr(colon + 1) + " in file \"" + text.substr(0, colon) + "\".";
    }
    Location where;
    // Whatever remains is parsed as a machine location: SYM[+OFF] or *ADDR.
    if (std::string error = parse_location(text, where); !error.empty()) return error;
    return resolve(where, address);
}

// ------------------------------------------------------------ values

void print_value(const DebugCommand& command) {
    const std::string& text = command.text;
    Location where;
    // The text is parsed as a machine location up front. Only $pc is handled before C, and the
    // parse result decides the fallback below.
    bool machine = parse_location(text, where).empty();
    if (machine && where.current_pc) {
        guest_addr address;
        if (std::string error = resolve(where, address); !error.empty()) return complain(error);
        return say("$pc = " + name_of(address) + " (" + hex_of(address) + ")");
    }
    FrameScope scope(selected_frame());
    CValue value;
    std::string error = evaluate(text, scope, value);
    if (error.empty()) {
        // Each successful value is recorded in the value history, and the number it gets is shown
        // as $N.
        int number = session.expressions->record(value, scope);
        return say("$" + std::to_string(number) + " = " + session.expressions->format(value, scope, command.format));
    }
    // A machine-level name (a label of an assembly program, a C label like
    // place@row): its word.
    guest_addr address;
    if (debug_info().empty()) {
        if (std::string e = parse_location(text, where); !e.empty()) return complain(e);
        if (std::string e = resolve(where, address); !e.empty()) return complain(e);
    } else if (!machine || error.rfind("No symbol \"", 0) != 0 || !resolve(where, address).empty()) {
        return complain(error);
    }
    // The word is printed in signed decimal under its symbol's name.
    say(name_of(address) + " = " + std::to_string(read_guest_word(address)));
}

void set_variable(const std::string& text) {
    FrameScope scope(selected_frame());
    CValue value;
    // The text is evaluated as a C expression, which covers assignments. Watched values are
    // refreshed after any successful evaluation.
    std::string error = evaluate(text, scope, value);
    if (error.empty()) {
        refresh_watched_values();
        return;
    }
    // SYM = VALUE on a word, for programs without C.
    std::size_t equals = text.find('=');
    Location target, source;
    guest_addr address;
    // The fallback needs the left side of the first '=' to be a machine location that resolves to
    // a whole word.
    if (parse_location(text.substr(0, equals), target).empty() && resolve(target, address).empty()) {
        std::string right = text.substr(equals + 1);
        std::int64_t number = 0;
        guest_addr named;
        // A right side naming a symbol or $pc stores that address, which must itself resolve. A
        // bare number stores its offset.
        if (parse_location(right, source).empty() && (source.current_pc || !source.symbol.empty())) {
            if (std::string e = resolve(source, named); !e.empty()) return complain(e);
            number = named;
        } else if (parse_location(right, source).empty()) {
            number = source.offset;
        } else {
            return complain(error);
        }
        // The whole 8-byte word is written, and watched values are refreshed after the write, just
        // as after a C assignment.
        write_guest_word(address, number);
        refresh_watched_values();
        return;
    }
    complain(error);
}

void show_displays() {
    for (const DebugSession::Display& d : session.displays) {
        FrameScope scope(selected_frame());
        CValue value;
        // A display whose expression cannot be evaluated now, such as a local out of scope, is
        // skipped silently. It is not removed.
        if (!evaluate(d.text, scope, value).empty()) continue;
        // A display with a format shows it as "/x " before the expression.
        std::string format = d.format ? std::string("/") + d.format + " " : "";
        say(std::to_string(d.number) + ": " + format + d.text + " = " +
            session.expressions->format(value, scope, d.format));
    }
}

void add_display(const DebugCommand& command) {
    // With no expression, display lists the current values instead of adding one.
    if (command.text.empty()) return show_displays();
    // The number is used and the display kept even when the first evaluation below fails.
    session.displays.push_back({session.next_display++, command.text, command.format});
    // The value is shown at once only while the program is running. Otherwise it first appears at
    // the next stop.
    if (session.started && !session.exited) {
        const DebugSession::Display& d = session.displays.back();
        FrameScope scope(selected_frame());
        CValue value;
        std::string error = evaluate(d.text, scope, value);
        if (!error.empty()) return complain(error);
        std::string format = d.format ? std::string("/") + d.format + " " : "";
        say(std::to_string(d.number) + ": " + format + d.text + " = " +
            session.expressions->format(value, scope, d.format));
    }
}

void show_type(const std::string& text, bool spelled_out) {
    FrameScope scope(selected_frame());
    CValue value;
    std::string error;
    // A type's name (struct TAG, unsigned int, char *), or an expression.
    if (!session.expressions->parse_type(text, value.type, error)) error = evaluate(text, scope, value);
    if (!error.empty()) return complain(error);
    say("type = " + (spelled_out ? session.expressions->type_declaration(value.type)
                                 : session.expressions->type_name(value.type)));
}

// ------------------------------------------------------------ memory

void examine(const DebugCommand& command) {
    // The address: a C expression's value (a pointer, an array's place),
    // or a machine-level location.
    std::uint64_t at = 0;
    FrameScope scope(selected_frame());
    CValue value;
    Location where;
    // Without debug information there is no C evaluation, and c_error stays "" so the machine
    // error is the one reported.
    std::string c_error = debug_info().empty() ? "" : evaluate(command.text, scope, value);
    if (!debug_info().empty() && c_error.empty()) {
        const auto& t = session.expressions->types()[static_cast<std::size_t>(value.type)];
        // Arrays, structs, unions and functions are examined at their place, and scalars and
        // pointers at their value. For an array board, x board starts at board itself; for a
        // pointer p, x p starts where p points.
        at = t.kind == DebugType::Array || t.kind == DebugType::Struct || t.kind == DebugType::Union ||
                     t.kind == DebugType::Function
                 ? value.place.address
                 : value.bits;
    } else {
        guest_addr address;
        std::string error = parse_location(command.text, where);
        if (error.empty()) error = resolve(where, address);
        // When both fail, the C error is preferred, as it explains more.
        if (!error.empty()) return complain(c_error.empty() ? error : c_error);
        at = address;
    }
    std::uint64_t count = std::min(command.count, max_examined);
    // Giant units with no format letter get a special view: each word's symbol, hex and signed
    // decimal.
    if (command.unit == 'g' && command.format == 0) {
        // Words in hex and decimal, named after their symbols.
        for (std::uint64_t i = 0; i < count; ++i, at += 8) {
            // Words already printed stay on screen, and the first word that does not fit ends the
            // listing with an error.
            if (at > guest_memory_size - 8) return complain("address " + hex_of(at) + " is outside guest memory");
            auto word = read_guest_word(static_cast<guest_addr>(at));
            char text[64];
            std::snprintf(text, sizeof text, ":  0x%016" PRIx64 "  %" PRId64, static_cast<std::uint64_t>(word), word);
            say(name_of(at) + text);
        }
        return;
    }
    auto label = [&](std::uint64_t address) {
        std::string name = scope.symbol_at(address);
        return hex_of(address) + (name.empty() ? "" : " <" + name + ">") + ":";
    };
    if (command.unit == 's') {
        // Each string starts at the current address and is printed by the expression engine.
        for (std::uint64_t i = 0; i < count && at < guest_memory_size; ++i) {
            say(label(at) + "\t" + session.expressions->string_at(at, scope));
            std::uint64_t end = at;
            while (end < guest_memory_size && end - at < 200 && read_guest_byte(static_cast<guest_addr>(end)) != 0) ++end;
            at = end + 1;
        }
        return;
    }
    // b, h and w are 1, 2 and 4 bytes; every other unit is 8. Lines hold 8 bytes' or halves'
    // worth, 4 words or 2 giants.
    const int size = command.unit == 'b' ? 1 : command.unit == 'h' ? 2 : command.unit == 'w' ? 4 : 8;
    const char format = command.format ? command.format : 'x';
    const std::uint64_t per_line = size == 1 ? 8 : size == 2 ? 8 : size == 4 ? 4 : 2;
    std::string line;
    for (std::uint64_t i = 0; i < count; ++i, at += static_cast<std::uint64_t>(size)) {
        // An item that would run past memory flushes the partial line before the error.
        if (at > guest_memory_size - static_cast<std::uint64_t>(size)) {
            if (!line.empty()) say(line);
            return complain("Cannot access memory at address " + hex_of(at));
        }
        // A new line starts every per_line items, labelled with its address and symbol.
        if (i % per_line == 0) {
            if (!line.empty()) say(line);
            line = label(at);
        }
        std::uint64_t bits = 0;
        // The first byte is the most significant: bytes 0x12 0x34 examined as h give 0x1234.
        for (int k = 0; k < size; ++k) bits = bits << 8 | read_guest_byte(static_cast<guest_addr>(at + static_cast<std::uint64_t>(k)));
        int shift = 64 - 8 * size;
        // Sign extension by shifting up and back: one byte 0xff becomes -1, and for size 8 the
        // shift is 0.
        std::int64_t signed_value = static_cast<std::int64_t>(bits << shift) >> shift;
        char text[48];
        // Hex is zero-padded to two digits per byte, so a halfword 0x34 shows as 0x0034.
        if (format == 'x') std::snprintf(text, sizeof text, "0x%0*" PRIx64, 2 * size, bits);
        else if (format == 'u') std::snprintf(text, sizeof text, "%" PRIu64, bits);
        else if (format == 'c') {
            unsigned char c = static_cast<unsigned char>(bits);
            // c shows the low byte as a signed number with the character, or an octal escape
            // outside printable ASCII: 10 gives "10 '\012'".
            if (c >= 0x20 && c < 0x7F) std::snprintf(text, sizeof text, "%" PRId64 " '%c'", static_cast<std::int64_t>(static_cast<signed char>(c)), c);
            else std::snprintf(text, sizeof text, "%" PRId64 " '\\%03o'", static_cast<std::int64_t>(static_cast<signed char>(c)), c);
        } else std::snprintf(text, sizeof text, "%" PRId64, signed_value);
        line += "\t";
        line += text;
    }
    if (!line.empty()) say(line);
}

// ------------------------------------------------------------ source

void list_source(const std::string& where) {
    if (debug_info().empty()) return complain("No symbol table is loaded.");
    // With no argument, listing continues from where the last list stopped.
    int file = session.list_file, first = session.list_line;
    if (!where.empty()) {
        int line;
        const DebugFunction* function;
        // Every failed position is reported as an undefined function, even a bad FILE:LINE.
        if (!source_position(where, file, line, function)) return complain("Function \"" + where + "\" not defined.");
        first = std::max(1, line - 5);
    } else if (file < 0) {
        const DebugFunction* main = debug_info().function_named("main");
        if (!main) return complain("No main function.");
        file = main->file;
        // The first list of a session, with no position, starts four lines before main.
        first = std::max(1, main->line - 4);
    }
    const std::vector<std::string>& lines = source_of(file);
    // Starting past the end complains and leaves the continuation point where it was.
    if (first > static_cast<int>(lines.size()))
        return complain("Line number " + std::to_string(first) + " out of range; \"" + file_name(file) + "\" has " +
                        std::to_string(lines.size()) + " lines.");
    // Ten lines at most, and fewer at the end of the file.
    int last = std::min(first + 9, static_cast<int>(lines.size()));
    for (int n = first; n <= last; ++n) say(line_text(file, n));
    session.list_file = file;
    // The next bare list starts after the last line shown.
    session.list_line = last + 1;
}

// ------------------------------------------------------------ the machine and the stack

void show_info(const DebugCommand& command) {
    // Each known subject prints its own report. Any other subject prints nothing.
    const std::string& what = command.subject;
    bool running = session.started && !session.exited;
    if (what == "breakpoints") {
        const auto& points = debug_stop_points().all();
        if (points.empty()) return say("No breakpoints or watchpoints.");
        say("Num  Type        Address     What");
        for (const StopPoint& p : points) {
            char text[64];
            // The type column checks watch before temporary, so a temporary watchpoint still shows
            // as "watchpoint".
            std::snprintf(text, sizeof text, "%-4d %-11s %-11s ", p.number,
                          p.watch ? "watchpoint" : p.temporary ? "tbreakpoint" : "breakpoint", hex_of(p.address).c_str());
            // Watchpoints show their expression, breakpoints their location text.
            std::string line = text + (p.expression.empty() ? p.what : p.expression);
            if (p.hits > 0) line += "  (hit " + std::to_string(p.hits) + (p.hits == 1 ? " time)" : " times)");
            say(line);
            if (!p.condition.empty()) say("\tstop only if " + p.condition);
        }
    } else if (what == "cores") {
        say("  Core  State             PC");
        for (int core = 0; core < served_cores(); ++core) {
            // Each core's state is a word in guest memory. Known states are named with their
            // numbers, and any other value shows raw after "?".
            std::int64_t state = read_guest_word(core_state_word(core));
            std::string name = state == core_state_unserved       ? "unserved (0)"
                               : state == core_state_run          ? "run (1)"
                               : state == core_state_stop_request ? "stop request (2)"
                               : state == core_state_stopped      ? "stopped (4)"
                               : state == core_state_power_off    ? "power off (8)"
                                                                  : "? (" + std::to_string(state) + ")";
            char text[64];
            std::snprintf(text, sizeof text, "%c %-5d %-17s ", core == session.current_core ? '*' : ' ', core,
                          name.c_str());
            say(text + name_of(debug_core_pc(core)));
        }
    } else if (what == "locals" || what == "args") {
        if (!running) return complain("No frame selected.");
        show_variables(selected_frame(), what == "args");
    } else if (what == "frame") {
        if (!running) return complain("No stack.");
        show_frame_info(selected_frame(), static_cast<std::size_t>(session.selected_frame));
    } else if (what == "line") {
        // Without a running program and without an argument the pc is 0, which normally has no
        // line record.
        std::uint64_t pc = running ? selected_frame().activation.pc : 0;
        int file = -1, line = 0;
        if (!command.text.empty()) {
            const DebugFunction* function;
            if (!source_position(command.text, file, line, function))
                return complain("Function \"" + command.text + "\" not defined.");
            int actual = line;
            // A function uses its body address. A line uses its first code at or after it, or 0
            // when there is none.
            pc = function ? function->body : address_of_line(file, line, actual);
        }
        const DebugLine* l = debug_info().line_at(pc);
        if (!l) return say("No line number information available for address " + hex_of(pc));
        // The line ends where the next record with a higher address begins, so the record list
        // must be ordered by address. For the last record the end is its function's end.
        auto next = std::upper_bound(debug_info().lines.begin(), debug_info().lines.end(), l->address,
                                     [](std::uint64_t a, const DebugLine& d) { return a < d.address; });
        std::uint64_t end = next != debug_info().lines.end() ? next->address : debug_info().function_at(pc)->end;
        FrameScope scope(selected_frame());
        say("Line " + std::to_string(l->line) + " of \"" + file_name(l->file) + "\" starts at address " +
            hex_of(l->address) + " <" + scope.symbol_at(l->address) + "> and ends at " + hex_of(end) + " <" +
            scope.symbol_at(end) + ">.");
    } else if (what == "functions" || what == "variables") {
        list_symbols(command.text, what == "functions");
    } else if (what == "display") {
        if (session.displays.empty()) return say("There are no auto-display expressions now.");
        say("Auto-display expressions now in effect:\nNum Enb Expression");
        for (const auto& d : session.displays)
            say(std::to_string(d.number) + ":   y  " + (d.format ? std::string("/") + d.format + " " : "") + d.text);
    }
}

// A word on the stack is taken for a return address when the instruction
// before the place it names is a jump (A and B the same word): the macro
// library's `call` pushes the place after its jump.
bool follows_a_jump(std::uint64_t value) {
    // The value must be an 8-byte aligned address of a whole word, and at least 24 so the
    // instruction before it exists.
    if (value < 24 || value > guest_memory_size - 8 || value % 8 != 0) return false;
    // Instructions are 24 bytes, so the one before starts 24 bytes back. For 0x1018 the words at
    // 0x1000 and 0x1008 are compared.
    guest_addr jump = static_cast<guest_addr>(value) - 24;
    return read_guest_word(jump) == read_guest_word(jump + 8);
}

void backtrace(const DebugCommand& command) {
    const GuestSymbol* sp_symbol = symbol_named("std_sp");
    std::uint64_t pc = pc_now();
    // Without a std_sp symbol whose word fits in memory, only the current pc can be named.
    if (!sp_symbol || sp_symbol->value > guest_memory_size - 8) {
        say("#0  " + name_of(pc));
        return complain("no stack: the program does not define std_sp");
    }
    // In a C program: the chain of C functions, by sqcc's frames.
    std::vector<SourceFrame> frames = current_frames();
    // The chain of C frames is used when there is more than one frame, or when the innermost frame
    // has a function. Otherwise the stack is scanned below.
    if (frames.size() > 1 || frames.front().activation.function) {
        // With a count, only that many innermost frames are shown, followed by a note that more
        // follow.
        std::size_t shown = command.has_count ? std::min<std::size_t>(command.count, frames.size()) : frames.size();
        for (std::size_t k = 0; k < shown; ++k) {
            // Frames without debug information get a bare "#N  symbol" line.
            if (frames[k].function || !debug_info().empty()) {
                say(frame_line(frames[k], k));
            } else {
                char number[24];
                std::snprintf(number, sizeof number, "#%zu  ", k);
                say(number + name_of(frames[k].activation.pc));
            }
        }
        if (shown < frames.size()) say("(More stack frames follow...)");
        return;
    }
    say("#0  " + name_of(pc));
    // The stack pointer is the current word at std_sp.
    auto sp = static_cast<std::uint64_t>(read_guest_word(static_cast<guest_addr>(sp_symbol->value)));
    // The stack runs from std_sp up to where it started (its value in the image).
    std::uint64_t top = sp + 8 * max_stack_words;
    const auto& image = session.program->image;
    // The stack's start is the word std_sp held in the image, read most significant byte first. It
    // is used only if it is at or above sp and no more than 512 KiB above it; otherwise the scan
    // covers 512 KiB.
    if (sp_symbol->value + 8 <= image.size()) {
        std::uint64_t start = 0;
        for (int i = 0; i < 8; ++i) start = start << 8 | image[sp_symbol->value + i];
        if (start >= sp && start - sp <= 8 * max_stack_words) top = start;
    }
    int frame = 1;
    // Each word between sp and the top that passes follows_a_jump is listed as the next frame,
    // numbered from 1.
    for (std::uint64_t at = sp; at < top && at <= guest_memory_size - 8; at += 8) {
        auto value = static_cast<std::uint64_t>(read_guest_word(static_cast<guest_addr>(at)));
        if (!follows_a_jump(value)) continue;
        char number[24];
        std::snprintf(number, sizeof number, "#%d  ", frame++);
        say(number + name_of(value));
    }
}

void disassemble(const std::string& where) {
    guest_addr start;
    std::uint64_t pc = pc_now();
    if (!where.empty()) {
        Location location;
        if (std::string error = parse_location(where, location); !error.empty()) return complain(error);
        if (std::string error = resolve(location, start); !error.empty()) return complain(error);
    } else {
        // Without an argument, disassembly starts at the last symbol at or before the pc. A pc at
        // 0x20990 inside a symbol at 0x20900 starts at 0x20900, and a pc before every symbol
        // starts at the pc itself.
        auto after = std::upper_bound(symbols().begin(), symbols().end(), pc,
                                      [](std::uint64_t a, const GuestSymbol& s) { return a < s.value; });
        start = after == symbols().begin() ? static_cast<guest_addr>(pc) : static_cast<guest_addr>(std::prev(after)->value);
    }
    auto next = std::upper_bound(symbols().begin(), symbols().end(), std::uint64_t{start},
                                 [](std::uint64_t a, const GuestSymbol& s) { return a < s.value; });
    // At most 64 instructions of 24 bytes (1536 bytes) are shown, stopping earlier at the next
    // symbol after the start.
    std::uint64_t end = start + 24 * max_disassembly;
    if (next != symbols().end() && next->value < end) end = next->value;
    say("Dump of instructions from " + name_of(start) + ":");
    for (std::uint64_t at = start; at < end && at <= guest_memory_size - 24; at += 24)
        say((at == pc ? "=> " : "   ") + describe_instruction(symbols(), static_cast<guest_addr>(at), session.options->narrow));
    say("End of dump.");
}
