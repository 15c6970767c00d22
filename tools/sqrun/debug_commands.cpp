#include "tools/sqrun/debug_commands.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

const char debugger_help[] =
    "break SYM|ADDR        stop when any core is about to run the instruction there\n"
    "watch SYM|ADDR        stop when the word there changes, whoever writes it\n"
    "delete [N...]         delete those breakpoints and watchpoints (all without N)\n"
    "info breakpoints      list them; info cores: state word and PC of each core\n"
    "run, continue         start the program, go on after a stop\n"
    "stepi [N]             run N instructions of the current core, showing each\n"
    "x/Ng SYM|ADDR         N words in hex and decimal\n"
    "print SYM[+OFF]       the word there in decimal ($pc: the current core's PC)\n"
    "set var SYM = VALUE   write the word there\n"
    "backtrace             the active C functions (of a C program), or the return\n"
    "                      addresses on the macro library's stack\n"
    "disassemble [SYM]     the instructions from SYM (or around the PC)\n"
    "core [N]              show or choose the current core\n"
    "quit\n";

namespace {

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@'; }
bool name_char(char c) { return name_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The first word and the rest of the line after it.
std::string_view take_word(std::string_view& s) {
    s = trim(s);
    std::size_t end = 0;
    while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != '/') ++end;
    std::string_view word = s.substr(0, end);
    s = trim(s.substr(end));
    return word;
}

// A whole number: decimal or 0x hex, optionally negative, that fits 64 bits
// (hex as a bit pattern).
bool parse_number(std::string_view text, std::int64_t& value) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::string digits(text);
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
    char* end;
    errno = 0;
    unsigned long long magnitude = std::strtoull(digits.c_str(), &end, base);
    if (*end != 0 || errno != 0) return false;
    if (base == 10 && magnitude > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) return false;
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

std::string parse_location(std::string_view text, Location& where) {
    text = trim(text);
    if (!text.empty() && text[0] == '*') text = trim(text.substr(1));
    if (text.empty()) return "a symbol or an address is needed";
    where = {};
    std::size_t sign = text.find_first_of("+-", 1);
    std::string_view base = trim(text.substr(0, sign));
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
    if (rest.empty() || rest[0] == '-' || !parse_number(rest, offset)) return "bad offset in '" + std::string(text) + "'";
    where.offset = text[sign] == '-' ? -offset : offset;
    return "";
}

std::string parse_count(std::string_view text, std::uint64_t& count) {
    std::int64_t n;
    if (!parse_number(text, n) || n < 1) return "a count of at least 1 is needed, not '" + std::string(text) + "'";
    count = static_cast<std::uint64_t>(n);
    return "";
}

// x's "/N", "/Ng", "/g", with x or d for the format (both are shown anyway).
std::string parse_examine_format(std::string_view format, std::uint64_t& count) {
    std::size_t digits = 0;
    while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) ++digits;
    if (digits > 0)
        if (std::string error = parse_count(format.substr(0, digits), count); !error.empty()) return error;
    for (char c : format.substr(digits))
        if (c != 'g' && c != 'x' && c != 'd') return "only /Ng is known (words of 8 bytes, in hex and decimal)";
    return "";
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (word == n) return true;
    return false;
}

std::string no_arguments(std::string_view rest, std::string_view word) {
    return rest.empty() ? "" : std::string(word) + " takes no arguments";
}

}  // namespace

std::string parse_debug_command(std::string_view line, DebugCommand& command) {
    command = {};
    // Errors quote the command, so they stay on one line.
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') return "control characters in the command";
    std::string_view rest = line;
    std::string_view word = take_word(rest);
    if (word.empty()) return rest.empty() ? "" : "a command is needed";
    auto location = [&](CommandKind kind) {
        command.kind = kind;
        command.has_location = true;
        return parse_location(rest, command.location);
    };
    if (one_of(word, {"break", "b", "br"})) return location(CommandKind::break_at);
    if (one_of(word, {"watch"})) return location(CommandKind::watch);
    if (one_of(word, {"print", "p"})) return location(CommandKind::print);
    if (one_of(word, {"delete", "d"})) {
        command.kind = CommandKind::delete_points;
        std::string_view rest_words = rest;
        if (take_word(rest_words) == "breakpoints") rest = rest_words;
        while (!rest.empty()) {
            std::string_view n = take_word(rest);
            std::int64_t number;
            if (!parse_number(n, number) || number < 1 || number > 1'000'000'000)
                return "bad breakpoint number '" + std::string(n) + "'";
            command.numbers.push_back(static_cast<int>(number));
        }
        return "";
    }
    if (one_of(word, {"run", "r"})) {
        command.kind = CommandKind::run;
        return no_arguments(rest, word);
    }
    if (one_of(word, {"continue", "c", "cont"})) {
        command.kind = CommandKind::continue_run;
        return no_arguments(rest, word);
    }
    if (one_of(word, {"stepi", "si"})) {
        command.kind = CommandKind::stepi;
        return rest.empty() ? "" : parse_count(rest, command.count);
    }
    if (word == "x") {
        if (!rest.empty() && rest[0] == '/') {
            rest.remove_prefix(1);
            std::string_view format = take_word(rest);
            if (std::string error = parse_examine_format(format, command.count); !error.empty()) return error;
        }
        return location(CommandKind::examine);
    }
    if (word == "set") {
        std::string_view var = take_word(rest);
        if (var != "var" && var != "variable") return "set var SYM = VALUE";
        std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) return "set var SYM = VALUE: '=' is missing";
        command.kind = CommandKind::set_var;
        command.has_location = true;
        if (std::string error = parse_location(rest.substr(0, equals), command.location); !error.empty()) return error;
        std::string_view value = trim(rest.substr(equals + 1));
        std::int64_t number;
        if (parse_number(value, number)) {
            command.value.offset = number;
            return "";
        }
        return parse_location(value, command.value);
    }
    if (word == "info" || word == "i") {
        std::string_view what = take_word(rest);
        if (!rest.empty()) return "info " + std::string(what) + " takes no arguments";
        if (one_of(what, {"breakpoints", "break", "b", "watchpoints"})) command.kind = CommandKind::info_breakpoints;
        else if (one_of(what, {"cores", "threads"})) command.kind = CommandKind::info_cores;
        else return "info breakpoints or info cores";
        return "";
    }
    if (one_of(word, {"backtrace", "bt", "where"})) {
        command.kind = CommandKind::backtrace;
        return no_arguments(rest, word);
    }
    if (one_of(word, {"disassemble", "disas"})) {
        command.kind = CommandKind::disassemble;
        if (rest.empty()) return "";
        return location(CommandKind::disassemble);
    }
    if (one_of(word, {"core", "thread"})) {
        command.kind = CommandKind::select_core;
        if (rest.empty()) return "";
        std::int64_t core;
        if (!parse_number(rest, core) || core < 0 || core > 1000) return "bad core number '" + std::string(rest) + "'";
        command.numbers.push_back(static_cast<int>(core));
        return "";
    }
    if (one_of(word, {"help", "h"})) {
        command.kind = CommandKind::help;
        return "";
    }
    if (one_of(word, {"quit", "q", "exit"})) {
        command.kind = CommandKind::quit;
        return no_arguments(rest, word);
    }
    return "unknown command '" + std::string(word) + "' (help lists them)";
}
