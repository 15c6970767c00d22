// The debugger's command lines to commands or errors: names, short forms
// and unique prefixes, and each kind of argument.
#include <gtest/gtest.h>

#include <string>

#include "tools/sqrun/debug_commands.h"

namespace {

// One command line and what parsing it should give. An empty error means success, and kind and
// text are compared only then, so the kind written in error rows is never checked.
struct Parsed {
    const char* line;
    CommandKind kind;
    const char* text;  // the command's text argument
    const char* error;
};

// Covers short forms (b, n, s), unique prefixes (fin, disas, loc) and an ambiguous prefix (st),
// which lists every match. It also covers format letters, counts, quoting in run's arguments and a
// control character, which is rejected before the command name is looked at.
const Parsed lines[] = {
    {"", CommandKind::nothing, "", ""},
    {"b queens.c:14", CommandKind::break_at, "queens.c:14", ""},
    {"break place if row == 3", CommandKind::break_at, "place", ""},
    {"tb main", CommandKind::tbreak, "main", ""},
    {"del 2 3", CommandKind::delete_points, "", ""},
    {"disas", CommandKind::disassemble, "", ""},
    {"n", CommandKind::next, "", ""},
    {"s 3", CommandKind::step, "", ""},
    {"fin", CommandKind::finish, "", ""},
    {"p/x a[1] + *p", CommandKind::print, "a[1] + *p", ""},
    {"print", CommandKind::print, "", "usage: print[/FMT] EXPR"},
    {"p/q x", CommandKind::print, "", "unknown format 'q' (one of x d u o t c s a f z)"},
    {"set var p->x = 3", CommandKind::set_var, "p->x = 3", ""},
    {"set p", CommandKind::nothing, "", "set var LVALUE = EXPR"},
    {"x/4xb buf", CommandKind::examine, "buf", ""},
    {"x/2q total", CommandKind::examine, "", "unknown size or format 'q' (x/NFU: N a count, F one of x d u c, U one of b h w g s)"},
    {"info loc", CommandKind::info, "", ""},
    {"i functions ^q", CommandKind::info, "^q", ""},
    {"info frobs", CommandKind::info, "", "usage: info breakpoints|cores|locals|args|frame|line|functions|variables|display"},
    {"bt 2", CommandKind::backtrace, "", ""},
    {"run a 'b c'", CommandKind::run, "a 'b c'", ""},
    {"st", CommandKind::nothing, "", "ambiguous command 'st': step, stepi"},
    {"frobnicate", CommandKind::nothing, "", "unknown command 'frobnicate' (help lists them)"},
    {"stepi 0", CommandKind::stepi, "", "a count of at least 1 is needed, not '0'"},
    {"quit now", CommandKind::quit, "", "quit takes no arguments"},
    {"p \x01", CommandKind::nothing, "", "control characters in the command"},
};

TEST(DebugCommands, LinesBecomeCommandsOrOneLineErrors) {
    for (const Parsed& p : lines) {
        DebugCommand command;
        std::string error = parse_debug_command(p.line, command);
        EXPECT_EQ(error, p.error) << p.line;
        if (!error.empty()) continue;
        EXPECT_EQ(command.kind, p.kind) << p.line;
        EXPECT_EQ(command.text, p.text) << p.line;
    }
    // Fields other than kind and text are checked on separate parses. These cover the condition
    // split off after "if", the count, format and unit of x/NFU, the delete numbers, and an info
    // prefix expanded to its full subject.
    DebugCommand command;
    ASSERT_EQ(parse_debug_command("break place if row == 3", command), "");
    EXPECT_EQ(command.condition, "row == 3");
    ASSERT_EQ(parse_debug_command("x/4xb buf", command), "");
    EXPECT_EQ(command.count, 4u);
    EXPECT_EQ(command.format, 'x');
    EXPECT_EQ(command.unit, 'b');
    ASSERT_EQ(parse_debug_command("del 2 3", command), "");
    EXPECT_EQ(command.numbers, (std::vector<int>{2, 3}));
    ASSERT_EQ(parse_debug_command("info loc", command), "");
    EXPECT_EQ(command.subject, "locals");
}

// Only checks that each name appears somewhere in the help text, not its order or layout.
TEST(DebugCommands, HelpListsEveryCommandFromTheTable) {
    std::string help = debugger_help();
    for (const char* name : {"break", "tbreak", "watch", "next", "step", "finish", "until", "advance", "list",
                             "print", "display", "x/NFU", "info", "backtrace", "frame", "ptype", "quit"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
