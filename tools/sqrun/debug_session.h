// The state of a debugging session, shared by the debugger's control
// (debugger.cpp: running, stepping, stops) and its views (debug_views.cpp:
// printing, listing, the stack, memory).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/guest_memory.h"
#include "tools/sqrun/c_expression.h"
#include "tools/sqrun/debug_commands.h"
#include "tools/sqrun/options.h"
#include "tools/sqrun/program.h"
#include "tools/sqrun/source_frames.h"

struct DebugSession {
    const Program* program = nullptr;
    const SqrunOptions* options = nullptr;
    std::FILE* trace_out = nullptr;
    std::chrono::steady_clock::time_point began;
    bool started = false;
    bool exited = false;
    bool ended = false;  // by quit, or by a limit or Ctrl-C in a batch run
    int status = 0;
    int current_core = 0;
    int selected_frame = 0;
    std::unique_ptr<CExpressions> expressions;
    struct Display {
        int number;
        std::string text;
        char format;
    };
    std::vector<Display> displays;
    int next_display = 1;
    // Where a list without arguments goes on.
    int list_file = -1;
    int list_line = 0;
    std::map<int, std::vector<std::string>> sources;  // by file number
};

extern DebugSession session;

void say(const std::string& line);
void complain(const std::string& line);
std::string hex_of(std::uint64_t value);
std::string name_of(std::uint64_t address);
bool read_word(std::uint64_t address, std::int64_t& value);
const DebugInfo& debug_info();

// The current core's active calls, innermost first (standing at pc, when
// the core is in the middle of a run).
std::vector<SourceFrame> current_frames();
std::vector<SourceFrame> frames_at(std::uint64_t pc);
// The selected one (the innermost when the selection is out of range).
SourceFrame selected_frame();

// Evaluation in the selected frame.
class FrameScope : public ExpressionScope {
public:
    explicit FrameScope(SourceFrame frame) : frame_(std::move(frame)) {}
    bool variable(std::string_view name, int& type, ValuePlace& place) const override;
    bool read(std::uint64_t address, std::uint8_t* bytes, std::size_t count) const override;
    bool write(std::uint64_t address, const std::uint8_t* bytes, std::size_t count) override;
    std::string symbol_at(std::uint64_t address) const override;

private:
    SourceFrame frame_;
};

// A source line's text ("" when the file cannot be read).
std::string source_line(int file, int line);
// "14\t    if (ok(row, col)) {", the line as a stop shows it.
std::string line_text(int file, int line);
// "place (row=3) at queens.c:21", with "0x... in " first when the frame's
// pc is not where its line starts (or always, with_address).
std::string describe_frame(const SourceFrame& frame, bool with_address);
// "#1  0x0000000000020990 in place (row=3) at queens.c:21"
std::string frame_line(const SourceFrame& frame, std::size_t level);

// Views (debug_views.cpp).
void print_value(const DebugCommand& command);
void set_variable(const std::string& text);
void show_displays();
void add_display(const DebugCommand& command);
void examine(const DebugCommand& command);
void list_source(const std::string& where);
void show_info(const DebugCommand& command);
void backtrace(const DebugCommand& command);
void show_type(const std::string& text, bool spelled_out);
void disassemble(const std::string& where);
// A machine-level location's address, checked to hold a whole word.
std::string resolve(const Location& where, guest_addr& address);
// The address a breakpoint's location names: FILE:LINE, LINE, FUNCTION,
// SYM[+OFF] or *ADDR; what is how to show it.
std::string resolve_code_location(const std::string& text, guest_addr& address, std::string& what);
