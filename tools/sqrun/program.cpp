/*
 * Loads the program sqrun boots, chosen by the path's ending: ".c" is compiled with compile_c,
 * ".sq" is assembled, and anything else is read as a raw boot image. For an image, the symbol file
 * beside it must pass symbol_file_fault before any of it is parsed. A bad or unreadable symbol
 * file only adds a message, and the image still runs. Compiler and assembler output is appended to
 * messages, but a failed image read replaces them.
 */
#include "tools/sqrun/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

#include "guest/sqos/program_format.h"
#include "tools/sqasm/assembler.h"
#include "tools/sqcc/compiler.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test comes first so the subtraction cannot wrap; for "a.c" and ".c" the compare
    // starts at index 1.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The whole regular file at path, or false with errno's reason.
bool read_regular_file(const std::string& path, std::string& bytes, std::string& reason) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat check below then
    // turns it down.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status;
    // Directories, FIFOs and devices are all refused here.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = "not a regular file";
        close(descriptor);
        return false;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = read(descriptor, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    if (n < 0) reason = std::strerror(errno);
    close(descriptor);
    // True only when the loop reached a clean end of file.
    return n == 0;
}

// Why the symbol file's text is not one sqcc or sqasm writes: "" when it
// is. Each line must be a symbol ("XXXXXXXXXXXXXXXX name"), a frame or a
// debug record, and every frame whole.
std::string symbol_file_fault(std::string_view text, std::size_t frames) {
    // The first words a record line may start with.
    static const char* const kinds[] = {"frame", "directory", "file", "function", "line",
                                        "member", "param", "saved", "type", "variable"};
    std::size_t number = 0, frame_lines = 0;
    while (!text.empty()) {
        ++number;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still taken; a trailing newline leaves the text empty,
        // so no extra empty line is checked.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Sixteen hex digits, then a space, then at least one more character: find_first_not_of
        // returning 16 proves the first 16 are all hex and the space is the first non-hex one.
        bool symbol = line.size() >= 18 && line[16] == ' ' &&
                      line.find_first_not_of("0123456789ABCDEFabcdef") == 16;
        // The record kind is the text before the first space, or the whole line when there is
        // none; an empty line matches no kind and fails.
        std::string_view kind = line.substr(0, line.find(' '));
        bool record = std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
        if (!symbol && !record) return "line " + std::to_string(number) + " is not a symbol, frame or debug record";
        if (kind == "frame") ++frame_lines;
    }
    // frames is how many frames parse_function_frames could build, so a "frame" line it could not
    // parse makes the counts differ.
    if (frame_lines != frames) return "a frame record is malformed";
    return "";
}

std::string symbol_file_for(const std::string& image_path) {
    // "prog.bin" gives "prog.sym"; any other name just gains ".sym", as "prog.img.sym".
    std::string stem = ends_with(image_path, ".bin") ? image_path.substr(0, image_path.size() - 4) : image_path;
    return stem + ".sym";
}

}  // namespace

bool load_program(const std::string& path, Program& program, std::string& messages) {
    if (ends_with(path, ".c")) {
        // The compiler's messages are kept whether or not it succeeded.
        Compilation compilation = compile_c({path});
        messages += compilation.messages;
        if (!compilation.ok) return false;
        program.image = std::move(compilation.assembly.image);
        program.symbols = symbols_of(compilation.assembly);
        program.frames = std::move(compilation.frames);
        program.debug = std::move(compilation.debug);
        return true;
    }
    if (ends_with(path, ".sq")) {
        Assembly assembly = assemble_file(path);
        // Warnings come first and are kept even when assembly succeeds.
        for (const std::string& line : assembly.warnings) messages += line + "\n";
        if (!assembly.ok) {
            for (const std::string& line : assembly.errors) messages += line + "\n";
            return false;
        }
        program.image = std::move(assembly.image);
        program.symbols = symbols_of(assembly);
        return true;
    }
    std::string bytes, reason;
    if (!read_regular_file(path, bytes, reason)) {
        // Assignment, not append: this message replaces anything already in messages.
        messages = "sqrun: cannot read " + path + ": " + reason + "\n";
        return false;
    }
    // A program file for sqos (sqcc --os, sqasm --relocatable) is no boot
    // image: its header would run as code.
    std::uint64_t magic = 0;
    // The first eight bytes are read big-endian; for a shorter file the size test below rules out
    // a match.
    for (std::size_t k = 0; k < 8 && k < bytes.size(); ++k) magic = magic << 8 | static_cast<std::uint8_t>(bytes[k]);
    if (bytes.size() >= 8 && magic == static_cast<std::uint64_t>(program_magic)) {
        messages = "sqrun: " + path + " is a program for sqos (sqcc --os), not a boot image\n";
        return false;
    }
    // The image is stored before the symbols are looked at, so it runs even when they are dropped.
    program.image.assign(bytes.begin(), bytes.end());
    // A symbol file that cannot be used is said once; the run goes on
    // without symbols.
    std::string symbol_path = symbol_file_for(path), symbols;
    struct stat status;
    // Only a missing symbol file is silent; any other stat failure goes on to the read, which
    // reports its reason.
    if (stat(symbol_path.c_str(), &status) != 0 && errno == ENOENT) return true;
    if (!read_regular_file(symbol_path, symbols, reason)) {
        messages += "sqrun: " + symbol_path + ": " + reason + "; running without symbols\n";
        return true;
    }
    // The frames are parsed before the check because symbol_file_fault compares against their
    // count.
    std::vector<CFunctionFrame> frames = parse_function_frames(symbols);
    if (std::string fault = symbol_file_fault(symbols, frames.size()); !fault.empty()) {
        messages += "sqrun: " + symbol_path + ": " + fault + "; running without symbols\n";
        return true;
    }
    // Parsed only after the whole text passed the check.
    program.symbols = parse_symbol_file(symbols);
    program.frames = std::move(frames);
    program.debug = parse_debug_info(symbols);
    return true;
}
