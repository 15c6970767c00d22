/*
 * Parses sqrun's argv into SqrunOptions in one left-to-right pass, and holds the usage text. A
 * long option takes its value either after "=" or as the next argument. The first bad option
 * returns its message at once, leaving options partly filled. Rules that join several options,
 * such as needing a program or --check without the debugger, are checked after the loop.
 */
#include "tools/sqrun/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

const char sqrun_usage[] =
    "usage: sqrun [options] prog.sq|prog.c|prog.bin [options] [-- ARG...]\n"
    "Boots the program headless on engine64's machine, copies its console to\n"
    "standard output (and standard input to it) and exits with the status it gives.\n"
    "A C program's main gets the ARGs after -- in argv, after the program's name.\n"
    "  --engine=engine64|engine|engine-slowrefresh  pass structure and operand width (engine64)\n"
    "  --max-instructions N   stop after N instructions (status 124)\n"
    "  --timeout SECONDS      stop after SECONDS (status 124)\n"
    "  --cores N              serve cores 0 to N-1 (1 to 13; else as many as the host has processors)\n"
    "  --dir DIR              run in DIR (made when missing; its disk0.bin becomes the image)\n"
    "                         and keep the program's files there (else in the current directory)\n"
    "  --keep                 keep the temporary run directory\n"
    "  --window               show the X11 window, with keyboard and mouse\n"
    "  --screenshot FILE.png  write the framebuffer to FILE.png when the run ends\n"
    "  --input FILE           the program's standard input (else sqrun's own; none when debugging)\n"
    "  --trace N              show the first N instructions run (on standard error)\n"
    "  --trace-file FILE      show them in FILE instead\n"
    "  --profile              exact instruction counts per symbol at the end (standard error),\n"
    "                         and for a C program its call graph\n"
    "  --profile-lines        the profile and a C program's instruction counts per source line\n"
    "  --check                stop with status 139 on a store into code, through a null pointer\n"
    "                         or outside the program's memory, or a jump outside the code\n"
    "  --debug                debug at a prompt (break, run, stepi, x, print, ...; help lists them)\n"
    "  -ex CMD                run a debugger command (repeatable; in order with -x)\n"
    "  -x FILE                run the debugger commands in FILE\n"
    "  --batch                end after the -ex and -x commands instead of prompting\n";

namespace {

// At most about 31 years: far beyond any run, and safe to turn into a clock
// duration.
constexpr double max_timeout_seconds = 1e9;

bool parse_count(const std::string& text, std::uint64_t& value) {
    // The first character must be a digit, because strtoull would take a sign or spaces: "-1"
    // would wrap to a huge count.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    // "12x" fails because end stops at 'x', and "99999999999999999999" fails with ERANGE (errno
    // was cleared just before).
    return *end == 0 && errno == 0;
}

bool parse_seconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end;
    value = std::strtod(text.c_str(), &end);
    // Fractions such as "0.5" pass. Zero, negatives, inf, nan and anything above
    // max_timeout_seconds, such as "1e10", fail.
    return *end == 0 && std::isfinite(value) && value > 0 && value <= max_timeout_seconds;
}

}  // namespace

std::string parse_options(int argc, char** argv, SqrunOptions& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The name is the text before the first '=': "--trace=5" gives "--trace".
        std::string name(arg.substr(0, arg.find('=')));
        // Only "--" options take an inline value.
        bool has_inline = arg.find('=') != std::string_view::npos && arg.starts_with("--");
        // Returns the inline text, or takes the next argument by advancing i. It returns false
        // when no argument is left. "--dir=" yields an empty value, which the callers reject where
        // they need one.
        auto value = [&](std::string& out) {
            if (has_inline) {
                out = std::string(arg.substr(arg.find('=') + 1));
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--") {
            // Every argument after "--" goes to the guest's argv, even one starting with "-", and
            // parsing stops there.
            options.arguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--keep" && !has_inline) {
            options.keep = true;
        } else if (name == "--window" && !has_inline) {
            options.window = true;
        } else if (name == "--dir") {
            if (!value(options.dir) || options.dir.empty()) return "--dir needs a directory";
        } else if (name == "--engine") {
            if (!value(text)) return "--engine needs engine64, engine or engine-slowrefresh";
            // Both 32-bit engines mean narrow operands; engine64 resets narrow, so the last
            // --engine wins.
            if (text == "engine" || text == "engine-slowrefresh")
                options.narrow = true;
            else if (text == "engine64")
                options.narrow = false;
            else
                return "unknown engine '" + text + "' (engine64, engine or engine-slowrefresh)";
        } else if ((name == "--debug" || name == "--batch" || name == "--profile") && !has_inline) {
            (name == "--debug" ? options.debug : name == "--batch" ? options.batch : options.profile) = true;
        } else if ((name == "--profile-lines" || name == "--check") && !has_inline) {
            (name == "--check" ? options.check : options.profile_lines) = true;
            // Tested after either flag is set; once profile_lines is on, profile stays on.
            if (options.profile_lines) options.profile = true;
        } else if (name == "-ex" || name == "--eval-command") {
            if (!value(text)) return name + " needs a debugger command";
            // Kept in command-line order with -x files, the file field telling them apart.
            options.scripts.push_back({false, text});
        } else if (name == "-x" || name == "--command") {
            if (!value(text) || text.empty()) return name + " needs a file of debugger commands";
            options.scripts.push_back({true, text});
        } else if (name == "--trace") {
            // Zero is refused because a trace_count of 0 means no trace in checked().
            if (!value(text) || !parse_count(text, options.trace_count) || options.trace_count == 0)
                return "--trace needs a whole number of at least 1";
        } else if (name == "--screenshot") {
            if (!value(options.screenshot) || options.screenshot.empty()) return "--screenshot needs a file";
        } else if (name == "--input") {
            if (!value(options.input) || options.input.empty()) return "--input needs a file";
        } else if (name == "--trace-file") {
            if (!value(options.trace_file) || options.trace_file.empty()) return "--trace-file needs a file";
        } else if (name == "--max-instructions") {
            // Zero is refused; the default 0 means no limit and keeps checked() false.
            if (!value(text) || !parse_count(text, options.max_instructions) || options.max_instructions == 0)
                return "--max-instructions needs a whole number of at least 1";
        } else if (name == "--cores") {
            std::uint64_t cores = 0;
            // Outside 1 to 13 is an error; only an absent --cores leaves 0, the host's processor
            // count.
            if (!value(text) || !parse_count(text, cores) || cores < 1 || cores > 13)
                return "--cores needs a number from 1 to 13";
            options.cores = static_cast<int>(cores);
        } else if (name == "--timeout") {
            if (!value(text) || !parse_seconds(text, options.timeout_seconds))
                return "--timeout needs a number of seconds above 0";
        } else if (arg.starts_with("-") && arg != "-") {
            return "unknown option '" + std::string(arg) + "'";
        } else if (!options.image.empty()) {
            // A second positional argument is an error, not a replacement.
            return "one program only ('" + options.image + "' and '" + std::string(arg) + "')";
        } else {
            options.image = arg;
        }
    }
    // --help alone needs no program.
    if (options.image.empty() && !options.help) return "no program given";
    // debugging() is true for --debug, --batch, -ex or -x, so any of them with --check fails.
    if (options.check && options.debugging()) return "--check runs without the debugger";
    // The empty string means success.
    return "";
}
