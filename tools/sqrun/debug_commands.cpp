/*
 * Turns one line of debugger input into a DebugCommand without touching the machine.
 * parse_debug_command rejects control characters and takes the first word, which ends at
 * whitespace or '/'. It resolves that word against the commands table by exact name, alias or
 * unique prefix. parse_arguments then fills text, count, numbers, format, unit, condition or
 * subject according to the entry's Arguments kind. Every function reports failure as a one-line
 * message and success as an empty string, and debugger_help prints the same table, so a row added
 * there is both parsed and listed.
 */
#include "tools/sqrun/debug_commands.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

// How a command's arguments are read.
enum class Arguments {
    none,
    count,        // [N]
    text,         // [TEXT]
    needed_text,  // TEXT
    breakpoint,   // [LOCATION] [if COND]
    // Each value must be 1 to 1,000,000,000. An optional leading 'breakpoints' or 'display' word
    // is dropped first.
    numbers,      // [N...]
    formatted,    // [/FMT] TEXT
    examine,      // /NFU TEXT
    set,          // var LVALUE = EXPR
    info,         // SUBJECT [TEXT]
    // Unlike count, this accepts 0. It takes a single value of at most 1,000,000 into numbers, not
    // into count.
    number,       // [N]
};

// One row of the table. aliases match only as whole words, never as prefixes, while name matches
// whole or by prefix. usage and help are only printed.
struct CommandEntry {
    const char* name;
    const char* aliases;  // space-separated short forms
    CommandKind kind;
    Arguments arguments;
    const char* usage;
    const char* help;
};

// Order matters. Exact names and aliases are tried row by row before any prefix, an ambiguity
// lists its candidates in row order, and help prints the rows in this order. Aliases settle
// prefixes that would clash: 'd' is delete although display, disassemble and down also start with
// it, and 's' is step, not set.
constexpr CommandEntry commands[] = {
    {"break", "b br", CommandKind::break_at, Arguments::breakpoint, "break [LOCATION] [if COND]",
     "stop where any core reaches LOCATION: FILE:LINE, LINE, FUNCTION, SYM[+OFF] or *ADDR"},
    {"tbreak", "", CommandKind::tbreak, Arguments::breakpoint, "tbreak [LOCATION] [if COND]",
     "the same, deleted when first hit"},
    {"watch", "", CommandKind::watch, Arguments::needed_text, "watch EXPR|SYM|ADDR",
     "stop when the value changes, whoever writes it"},
    {"delete", "d", CommandKind::delete_points, Arguments::numbers, "delete [N...]",
     "delete those breakpoints and watchpoints (all without N)"},
    {"run", "r", CommandKind::run, Arguments::text, "run [ARG...]", "start the program, with those arguments"},
    {"continue", "c cont", CommandKind::continue_run, Arguments::count, "continue [N]",
     "go on (passing the breakpoint stopped at N-1 more times)"},
    {"next", "n", CommandKind::next, Arguments::count, "next [N]", "the next source line, over calls"},
    {"step", "s", CommandKind::step, Arguments::count, "step [N]", "the next source line, into calls"},
    {"stepi", "si", CommandKind::stepi, Arguments::count, "stepi [N]",
     "run N instructions of the current core, showing each"},
    {"finish", "fin", CommandKind::finish, Arguments::none, "finish",
     "run until the selected function returns, and show its value"},
    {"until", "u", CommandKind::until, Arguments::text, "until [LOCATION]",
     "the next line below this one (out of a loop), or LOCATION, or the return"},
    {"advance", "", CommandKind::advance, Arguments::needed_text, "advance LOCATION",
     "run until LOCATION or the return"},
    {"list", "l", CommandKind::list, Arguments::text, "list [FUNCTION|FILE:LINE|LINE]",
     "ten lines of source around there (on from the last list without one)"},
    {"print", "p inspect", CommandKind::print, Arguments::formatted, "print[/FMT] EXPR",
     "the C expression's value (FMT: x d u o t c s a f z); SYM[+OFF] in a program without C"},
    {"set", "", CommandKind::set_var, Arguments::set, "set var LVALUE = EXPR", "assign to a variable or word"},
    {"display", "disp", CommandKind::display, Arguments::formatted, "display[/FMT] [EXPR]",
     "print EXPR at every stop (all of them without EXPR)"},
    {"undisplay", "", CommandKind::undisplay, Arguments::numbers, "undisplay [N...]", "stop displaying them"},
    {"x", "", CommandKind::examine, Arguments::examine, "x/NFU ADDR|EXPR",
     "N units (b h w g, or s for strings) in format F (x d u c)"},
    {"info", "i", CommandKind::info, Arguments::info,
     "info breakpoints|cores|locals|args|frame|line|functions|variables|display",
     "functions and variables take a regular expression"},
    {"backtrace", "bt where", CommandKind::backtrace, Arguments::count, "backtrace [N]",
     "the active C calls with their arguments (or the macro library's stack)"},
    {"frame", "f", CommandKind::frame, Arguments::number, "frame [N]", "show or select call N"},
    {"up", "", CommandKind::up, Arguments::count, "up [N]", "select the caller"},
    {"down", "do", CommandKind::down, Arguments::count, "down [N]", "select the callee"},
    {"ptype", "", CommandKind::ptype, Arguments::needed_text, "ptype EXPR", "the type, structs spelled out"},
    {"whatis", "", CommandKind::whatis, Arguments::needed_text, "whatis EXPR", "the type's name"},
    {"disassemble", "disas", CommandKind::disassemble, Arguments::text, "disassemble [SYM|ADDR]",
     "the instructions from there (or around the PC)"},
    {"core", "thread", CommandKind::select_core, Arguments::number, "core [N]", "show or choose the current core"},
    {"help", "h", CommandKind::help, Arguments::text, "help", "this list"},
    {"quit", "q exit", CommandKind::quit, Arguments::none, "quit", "end the session"},
};

// Matched by prefix in this order with no ambiguity check, so the first subject wins. 'info f' is
// frame rather than functions, 'info l' is locals rather than line, and 'info w' reaches
// watchpoints, which parse_arguments turns into breakpoints.
constexpr const char* info_subjects[] = {"breakpoints", "cores",     "locals",    "args",    "frame",
                                         "line",        "functions", "variables", "display", "watchpoints"};

// Symbols start with a letter, '_', '.' or '@' and may hold digits after that. '$' is not among
// them, so parse_location handles $pc on its own.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@'; }
bool name_char(char c) { return name_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Strips isspace characters at both ends, so a trailing '\r' from CRLF input goes too.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The first word and the rest of the line after it.
std::string_view take_word(std::string_view& s) {
    s = trim(s);
    // The word ends before a '/', which stays in the rest: 'print/x n' gives the word 'print' and
    // leaves '/x n' for the format cases. A rest that starts with '/' yields an empty word and is
    // left unchanged.
    std::size_t end = 0;
    while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != '/') ++end;
    std::string_view word = s.substr(0, end);
    s = trim(s.substr(end));
    return word;
}

// A whole number: decimal or 0x hex, optionally negative, that fits 64 bits
// (hex as a bit pattern).
bool parse_number(std::string_view text, std::int64_t& value) {
    // The sign is taken off before the base is read, so '-0x10' is -16. '+5', ' 5' and a lone '-'
    // all fail the digit test.
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    int base = 10;
    // Requires something after '0x'. A bare '0x' stays decimal and then fails below on the
    // trailing 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::string digits(text);
    // strtoull would accept a sign itself, so a sign just after the hex prefix, as in '0x-5', is
    // refused here.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
    char* end;
    errno = 0;
    unsigned long long magnitude = std::strtoull(digits.c_str(), &end, base);
    // Trailing characters leave end short of the terminator, and more than 64 bits sets errno to
    // ERANGE; either one fails.
    if (*end != 0 || errno != 0) return false;
    // Decimal must fit int64_t: at most 9223372036854775807, or 9223372036854775808 when negative.
    // Hex is not bounded here, so 0xFFFFFFFFFFFFFFFF reads as -1.
    if (base == 10 && magnitude > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) return false;
    // Negation is done in unsigned arithmetic so the most negative value cannot overflow.
    // Magnitude 0x8000000000000000 gives the same bits, which is INT64_MIN.
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

// Zero and negative values are refused. On an error, count is left as it was.
std::string parse_count(std::string_view text, std::uint64_t& count) {
    std::int64_t n;
    if (!parse_number(text, n) || n < 1) return "a count of at least 1 is needed, not '" + std::string(text) + "'";
    count = static_cast<std::uint64_t>(n);
    return "";
}

// x's "/NFU": a count, a format and a unit in any order after the count.
std::string parse_examine_format(std::string_view format, DebugCommand& command) {
    // Only digits at the very front form the count, so '/4xw' is count 4, format x, unit w, while
    // '/xw4' fails on the '4'. Later letters override earlier ones: '/xd' ends with format d.
    // Without digits, count keeps its default of 1.
    std::size_t digits = 0;
    while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) ++digits;
    if (digits > 0)
        if (std::string error = parse_count(format.substr(0, digits), command.count); !error.empty()) return error;
    for (char c : format.substr(digits)) {
        if (c == 'b' || c == 'h' || c == 'w' || c == 'g' || c == 's')
            command.unit = c;
        else if (c == 'x' || c == 'd' || c == 'u' || c == 'c')
            command.format = c;
        else
            return std::string("unknown size or format '") + c + "' (x/NFU: N a count, F one of x d u c, U one of b h w g s)";
    }
    return "";
}

// Tests exact, whole-word membership in a space-separated list. An empty list matches nothing.
bool one_of_words(std::string_view word, std::string_view words) {
    while (!words.empty()) {
        std::size_t end = words.find(' ');
        if (words.substr(0, end) == word) return true;
        if (end == std::string_view::npos) break;
        words.remove_prefix(end + 1);
    }
    return false;
}

// The command a word names: its name, a short form, or a unique prefix.
const CommandEntry* find_command(std::string_view word, std::string& error) {
    // Exact names and aliases come first, so a word that is also a prefix of longer names, like
    // 'c' or 'u', never counts as ambiguous.
    for (const CommandEntry& c : commands)
        if (word == c.name || one_of_words(word, c.aliases)) return &c;
    const CommandEntry* found = nullptr;
    std::string candidates;
    for (const CommandEntry& c : commands) {
        // Second pass: prefixes. A name shorter than the word is cut to its own length, so it
        // cannot equal the word.
        if (std::string_view(c.name).substr(0, word.size()) != word) continue;
        candidates += candidates.empty() ? "" : ", ";
        candidates += c.name;
        // A second match makes the word ambiguous. The rows after this one are scanned too, so the
        // message lists every candidate in table order: 'dis' gives display, disassemble.
        if (found) {
            found = nullptr;
            error = "ambiguous command '" + std::string(word) + "': " + candidates;
            for (const CommandEntry& rest : commands)
                if (&rest > &c && std::string_view(rest.name).substr(0, word.size()) == word)
                    error += std::string(", ") + rest.name;
            return nullptr;
        }
        found = &c;
    }
    if (!found) error = "unknown command '" + std::string(word) + "' (help lists them)";
    return found;
}

// Fills only the fields of command that the entry's Arguments kind calls for; take_word has
// already trimmed rest. All other fields keep their defaults.
std::string parse_arguments(const CommandEntry& entry, std::string_view rest, DebugCommand& command) {
    switch (entry.arguments) {
    case Arguments::none: return rest.empty() ? "" : std::string(entry.name) + " takes no arguments";
    case Arguments::count:
        // Without N, count stays 1 and has_count stays false, so callers can tell 'next' from
        // 'next 1'.
        if (rest.empty()) return "";
        command.has_count = true;
        return parse_count(rest, command.count);
    case Arguments::text: command.text = rest; return "";
    case Arguments::needed_text:
        if (rest.empty()) return std::string("usage: ") + entry.usage;
        command.text = rest;
        return "";
    case Arguments::breakpoint: {
        // "if" as a word of its own starts the condition.
        std::size_t at = 0;
        for (;;) {
            at = rest.find("if", at);
            if (at == std::string_view::npos) break;
            bool starts = at == 0 || std::isspace(static_cast<unsigned char>(rest[at - 1]));
            bool ends = at + 2 == rest.size() || std::isspace(static_cast<unsigned char>(rest[at + 2])) ||
                        rest[at + 2] == '(';
            if (starts && ends) break;
            // Skips past an 'if' that is part of a longer word and searches on.
            at += 2;
        }
        // With no condition, at is npos and the whole rest is the location. A leading 'if' leaves
        // the location empty.
        command.text = trim(rest.substr(0, at));
        if (at != std::string_view::npos) {
            command.condition = trim(rest.substr(at + 2));
            if (command.condition.empty()) return "a condition is needed after 'if'";
        }
        return "";
    }
    case Arguments::numbers: {
        // A leading 'breakpoints' or 'display', as in 'delete display 2', is dropped only when it
        // is the exact word. Otherwise the scan starts from the first word.
        std::string_view words = rest;
        std::string_view first = take_word(words);
        if (first == "breakpoints" || first == "display") rest = words;
        while (!rest.empty()) {
            std::string_view n = take_word(rest);
            std::int64_t number;
            // The upper bound keeps the cast to int exact. A '/' in the list yields an empty word,
            // which fails here, so the loop ends instead of spinning. With nothing after the
            // command, numbers stays empty.
            if (!parse_number(n, number) || number < 1 || number > 1'000'000'000)
                return "bad number '" + std::string(n) + "'";
            command.numbers.push_back(static_cast<int>(number));
        }
        return "";
    }
    case Arguments::formatted:
        // The format is exactly one letter after '/'. 'print/x n' sets x, while '/xx' or a bare
        // '/' is refused. This letter set is wider than the one x accepts.
        if (!rest.empty() && rest[0] == '/') {
            rest.remove_prefix(1);
            std::string_view format = take_word(rest);
            if (format.size() != 1 || std::string_view("xduotcsafz").find(format[0]) == std::string_view::npos)
                return "unknown format '" + std::string(format) + "' (one of x d u o t c s a f z)";
            command.format = format[0];
        }
        command.text = rest;
        // print needs an expression; display may have none.
        if (rest.empty() && entry.kind == CommandKind::print) return std::string("usage: ") + entry.usage;
        return "";
    case Arguments::examine:
        // Without '/NFU', x keeps count 1, format 0 and unit g.
        if (!rest.empty() && rest[0] == '/') {
            rest.remove_prefix(1);
            std::string_view format = take_word(rest);
            if (std::string error = parse_examine_format(format, command); !error.empty()) return error;
        }
        if (rest.empty()) return "a symbol or an address is needed";
        command.text = rest;
        return "";
    case Arguments::set: {
        // Only 'var' or 'variable' may follow set. The assignment is kept whole as text with its
        // '=': 'set var n = 3' gives the text 'n = 3'.
        std::string_view var = take_word(rest);
        if (var != "var" && var != "variable") return "set var LVALUE = EXPR";
        if (rest.find('=') == std::string_view::npos) return "set var LVALUE = EXPR: '=' is missing";
        command.text = rest;
        return "";
    }
    case Arguments::info: {
        std::string_view what = take_word(rest);
        // The subject is the first entry of info_subjects that the word is a prefix of, while
        // 'threads' is accepted only whole, as cores. An empty word matches nothing and gets the
        // usage message.
        for (const char* s : info_subjects)
            if (!what.empty() && std::string_view(s).substr(0, what.size()) == what) {
                command.subject = s == std::string_view("watchpoints") ? "breakpoints" : s;
                break;
            }
        if (what == "threads") command.subject = "cores";
        if (command.subject.empty()) return std::string("usage: ") + entry.usage;
        command.text = rest;
        // Only functions, variables and line may take text. Any other subject with text is an
        // error. 'info func ^main' gives subject functions and text '^main'.
        if (!rest.empty() && command.subject != "functions" && command.subject != "variables" &&
            command.subject != "line")
            return "info " + command.subject + " takes no arguments";
        return "";
    }
    case Arguments::number: {
        if (rest.empty()) return "";
        std::int64_t n;
        // Takes one number from 0 to 1,000,000. 'frame 1 2' fails because strtoull stops at the
        // space.
        if (!parse_number(rest, n) || n < 0 || n > 1'000'000) return "bad number '" + std::string(rest) + "'";
        command.numbers.push_back(static_cast<int>(n));
        return "";
    }
    }
    return "";
}

}  // namespace

// where is reset before parsing, so on an error it may hold a partly filled location.
std::string parse_location(std::string_view text, Location& where) {
    text = trim(text);
    // '*ADDR' and 'ADDR' are read the same way.
    if (!text.empty() && text[0] == '*') text = trim(text.substr(1));
    if (text.empty()) return "a symbol or an address is needed";
    where = {};
    // The sign is searched for from the second character, so a leading '-' belongs to the number:
    // '-16' is address -16, while 'buf-16' is buf with offset -16. text is trimmed and non-empty,
    // so base is never empty.
    std::size_t sign = text.find_first_of("+-", 1);
    std::string_view base = trim(text.substr(0, sign));
    // '$pc' is tested first because '$' is not a symbol character.
    if (base == "$pc") {
        where.current_pc = true;
    } else if (name_start(base[0])) {
        for (char c : base)
            if (!name_char(c)) return "bad symbol '" + std::string(base) + "'";
        where.symbol = base;
    } else if (sign != std::string_view::npos || !parse_number(base, where.offset)) {
        return "bad address '" + std::string(text) + "'";
    }
    if (sign == std::string_view::npos) return "";
    std::int64_t offset;
    std::string_view rest = trim(text.substr(sign + 1));
    // The offset itself must be unsigned: 'buf+-4' fails, 'buf+0x10' gives 16 and 'buf-8' gives
    // -8.
    if (rest.empty() || rest[0] == '-' || !parse_number(rest, offset)) return "bad offset in '" + std::string(text) + "'";
    where.offset = text[sign] == '-' ? -offset : offset;
    return "";
}

std::string parse_debug_command(std::string_view line, DebugCommand& command) {
    // Reset first so no field survives from an earlier command. Tab and '\r' pass the check below,
    // and trim removes them around words.
    command = {};
    // Errors quote the command, so they stay on one line.
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') return "control characters in the command";
    std::string_view rest = line;
    std::string_view word = take_word(rest);
    // A blank line succeeds with kind nothing. A line that starts with '/' has an empty word but a
    // non-empty rest, and is refused.
    if (word.empty()) return rest.empty() ? "" : "a command is needed";
    std::string error;
    const CommandEntry* entry = find_command(word, error);
    if (!entry) return error;
    command.kind = entry->kind;
    return parse_arguments(*entry, rest, command);
}

// Each usage is padded to 30 columns. A longer one, like info's, puts its help on the next line
// under the same column.
std::string debugger_help() {
    std::string text;
    for (const CommandEntry& c : commands) {
        std::string usage = c.usage;
        if (usage.size() < 30) usage.resize(30, ' ');
        else usage += "\n" + std::string(30, ' ');
        text += usage + c.help + "\n";
    }
    return text;
}
