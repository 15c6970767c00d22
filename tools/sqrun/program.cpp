#include "tools/sqrun/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/sqasm/assembler.h"
#include "tools/sqcc/compiler.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The whole regular file at path, or false with errno's reason.
bool read_regular_file(const std::string& path, std::string& bytes, std::string& reason) {
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status;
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
    return n == 0;
}

std::string symbol_file_for(const std::string& image_path) {
    std::string stem = ends_with(image_path, ".bin") ? image_path.substr(0, image_path.size() - 4) : image_path;
    return stem + ".sym";
}

}  // namespace

bool load_program(const std::string& path, Program& program, std::string& messages) {
    if (ends_with(path, ".c")) {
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
        messages = "sqrun: cannot read " + path + ": " + reason + "\n";
        return false;
    }
    program.image.assign(bytes.begin(), bytes.end());
    std::string symbols;
    if (read_regular_file(symbol_file_for(path), symbols, reason)) {
        program.symbols = parse_symbol_file(symbols);
        program.frames = parse_function_frames(symbols);
        program.debug = parse_debug_info(symbols);
    }
    return true;
}
