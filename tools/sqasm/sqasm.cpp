// sqasm: assembles a guest program into a raw boot image.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sqasm/assembler.h"
#include "tools/sqasm/macro_reference.h"
#include "tools/sqasm/output_file.h"
#include "tools/sqasm/predefined.h"
#include "tools/sqasm/program_file.h"
#include "tools/sqasm/source_files.h"

namespace {

// The fixed part of the help text; usage appends the predefined names, key codes and library
// directory from their tables.
const char usage_text[] =
    "usage: sqasm [options] SOURCE\n"
    "\n"
    "Assembles SOURCE into a raw boot image (guest memory from address 0),\n"
    "for example disk0.bin of the run tree. Mistakes are reported as\n"
    "FILE:LINE: MESSAGE on standard error, with exit status 1; nothing is\n"
    "written then. A source without instructions or data is a mistake too (its\n"
    "image would boot nothing). Each output is written whole or not at all (an\n"
    "existing file stays as it was when a write fails) and is never one of the\n"
    "inputs. Likely mistakes (data where execution starts, at address 0;\n"
    "a library scratch word passed to a macro) are reported as\n"
    "FILE:LINE: warning: MESSAGE, with exit status 0.\n"
    "\n"
    "options:\n"
    "  -o FILE    the image (default: SOURCE without its extension, plus .bin)\n"
    "  -l FILE    a listing: address, bytes and source of every line\n"
    "  -s FILE    a symbol file: one 'VALUE NAME' line per label and constant\n"
    "  -I DIR     look for .include files in DIR too (after the including\n"
    "             file's directory; the standard library directory comes last)\n"
    "  --relocatable\n"
    "             write an sqos program file instead of a boot image: the\n"
    "             image linked at 0 and the places of the words that hold\n"
    "             addresses in it, which the loader moves with the program\n"
    "             (guest/sqos/program_format.h). Every word must then be a\n"
    "             number or an address in the program (label, label + n, $,\n"
    "             =e), and .byte, .space, .align and .rept take numbers;\n"
    "             labels __program_request and __program_parameters name\n"
    "             the request and parameter blocks, __program_entry the\n"
    "             entry point (offset 0 without it)\n"
    "  --macros [LIBRARY]\n"
    "             what each macro of a library does (default std.sq; text.sq\n"
    "             is the text console on the screen)\n"
    "  --help     this text\n"
    "\n"
    "source:\n"
    "  name:                 a label; @name is local to the last label\n"
    "  subleq a, b[, c]      word(b) -= word(a); to c if the result <= 0;\n"
    "                        c defaults to the next instruction\n"
    "  .word e, ...          64-bit big-endian words; =e in a word or subleq\n"
    "                        operand is the address of a pooled word holding e\n"
    "  .byte e, ...          bytes; .ascii \"s\", .asciz \"s\" (NUL added)\n"
    "  .space n              n zero bytes;  .align n  zero bytes up to a multiple of n\n"
    "  .org e                continue at address e (never backwards)\n"
    "  .equ name, e          a constant\n"
    "  .pool                 place the pooled words here (else at the end)\n"
    "  .include \"file\"       the standard library is .include \"std.sq\"\n"
    "  .macro name p, ...    a macro up to .endm; @labels inside are local to\n"
    "                        each expansion;  .rept n ... .endr  repeats lines\n"
    "  expressions           numbers (12, 0x1F, 0b101, 'a'), names, $ (this\n"
    "                        line's address), ( ), unary - ~, * / % + - << >> & ^ |\n"
    "                        (signed: / and % truncate, >> is arithmetic and\n"
    "                        copies the sign bit)\n"
    "  comments              from ; or # to the end of the line\n"
    "\n"
    "predefined names (the machine's addresses and values):\n";

// Printing the predefined tables, rather than text, keeps the help in step with predefined.h.
// Values are shown in hex and key codes in decimal.
void usage(std::FILE* out) {
    std::fputs(usage_text, out);
    for (const PredefinedValue& v : predefined_values())
        std::fprintf(out, "  %-28s 0x%llX\n", v.name, static_cast<unsigned long long>(v.value));
    for (const PredefinedFunction& f : predefined_functions())
        std::fprintf(out, "  %s(%s)\n", f.name, f.arity == 1 ? "n" : "packet, field");
    std::fputs("\nkey codes (what key_register_word gives for keys without a character of\n"
               "their own; other keys give their ISO 8859-2 byte, e.g. 'a', and closing\n"
               "the window gives close_key_code):\n", out);
    for (const PredefinedValue& v : predefined_key_codes())
        std::fprintf(out, "  %-28s %lld\n", v.name, static_cast<long long>(v.value));
    std::fprintf(out, "\nstandard library: %s/std.sq\n", standard_library_dir());
}

// Reads the library from the standard library directory only, not from the -I directories. Returns
// the exit status: 1 when the file cannot be read.
int print_macro_reference(const std::string& library) {
    std::string path = std::string(standard_library_dir()) + "/" + library, text, failure;
    if (!read_whole_file(path, text, failure)) {
        std::fprintf(stderr, "sqasm: cannot read '%s': %s\n", path.c_str(), failure.c_str());
        return 1;
    }
    std::printf("%s", macro_reference(text).c_str());
    return 0;
}

// Reports the reason on standard error and returns false so the caller can exit with status 1.
bool write_file(const std::string& path, std::string_view bytes) {
    std::string reason;
    if (write_output_file(path, bytes, reason)) return true;
    std::fprintf(stderr, "sqasm: cannot write '%s': %s\n", path.c_str(), reason.c_str());
    return false;
}

}  // namespace

// Parses the arguments, derives the default output name and rejects outputs that clash with the
// source or each other. It then assembles, prints warnings and errors, and writes the image and
// any listing or symbol file. Exit status is 2 for usage mistakes and 1 for assembly or write
// failures.
int main(int argc, char** argv) {
    AssemblyOptions options;
    std::string source, output, listing, symbols;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Help is printed as soon as it is seen, even after other arguments.
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--relocatable") {
            options.relocatable = true;
            continue;
        }
        // Ends argument processing at once. The next argument names the library unless it starts
        // with '-'; for example, "--macros text.sq" reads text.sq, while "--macros" at the end, or
        // "--macros -o x", reads std.sq.
        if (arg == "--macros")
            return print_macro_reference(i + 1 < argc && argv[i + 1][0] != '-' ? argv[i + 1] : "std.sq");
        // These options take the next argument whatever it looks like, so "-o -l" sets the output
        // to "-l".
        if (arg == "-o" || arg == "-l" || arg == "-s" || arg == "-I") {
            if (i + 1 == argc) {
                std::fprintf(stderr, "sqasm: '%s' needs a value\n", arg.c_str());
                return 2;
            }
            std::string value = argv[++i];
            if (arg == "-o") output = value;
            if (arg == "-l") listing = value;
            if (arg == "-s") symbols = value;
            if (arg == "-I") options.include_dirs.push_back(value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "sqasm: unknown option '%s' (see sqasm --help)\n", arg.c_str());
            return 2;
        } else if (source.empty()) {
            source = arg;
        } else {
            std::fprintf(stderr, "sqasm: one source at a time (see sqasm --help)\n");
            return 2;
        }
    }
    if (source.empty()) {
        usage(stderr);
        return 2;
    }
    if (output.empty()) {
        std::size_t slash = source.rfind('/');
        std::size_t dot = source.rfind('.');
        // Only a dot after the last slash counts as an extension. For example, "src/boot.sq" gives
        // "src/boot.bin", and "dir.v2/boot" gives "dir.v2/boot.bin".
        output = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? source.substr(0, dot)
                                                                                          : source) + ".bin";
    }
    std::vector<std::string> outputs = {output};
    if (!listing.empty()) outputs.push_back(listing);
    if (!symbols.empty()) outputs.push_back(symbols);
    // Checked before assembling, so a clash costs no work and no output can replace the source.
    if (std::string clash = output_clash(outputs, {source}); !clash.empty()) {
        std::fprintf(stderr, "sqasm: %s\n", clash.c_str());
        return 2;
    }
    // The assembler builds the listing text only when a listing file was asked for.
    options.listing = !listing.empty();
    Assembly assembly = assemble_file(source, options);
    // Every warning is printed before any error, and both are printed even when assembly failed.
    for (const std::string& w : assembly.warnings) std::fprintf(stderr, "%s\n", w.c_str());
    for (const std::string& e : assembly.errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!assembly.ok) return 1;
    // Checked after ok, so a source with errors reports those errors rather than this message.
    if (assembly.image.empty()) {
        std::fprintf(stderr, "%s: no instructions or data\n", source.c_str());
        return 1;
    }
    // file starts as the raw boot image; when relocatable, make_program_file clears it and writes
    // the program file instead.
    std::string file(assembly.image.begin(), assembly.image.end()), failure;
    if (options.relocatable && !make_program_file(assembly, file, failure)) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), failure.c_str());
        return 1;
    }
    // Outputs are written in order, and a failure stops the later ones; files already written
    // remain.
    if (!write_file(output, file)) return 1;
    if (!listing.empty() && !write_file(listing, assembly.listing)) return 1;
    if (!symbols.empty() && !write_file(symbols, format_symbols(assembly))) return 1;
    return 0;
}
