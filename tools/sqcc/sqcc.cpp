// sqcc: compiles C programs into boot images for the machine.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/sqcc/compiler.h"

namespace {

const char usage_text[] =
    "usage: sqcc [-o OUT] [-S] [-I DIR] [-D NAME[=VALUE]] FILE.c...\n"
    "\n"
    "Compiles and links the C files with the C library into a boot image\n"
    "(default: the first file without .c, plus .bin) and writes the symbol\n"
    "file beside it (OUT without .bin, plus .sym), which names C functions and\n"
    "globals for sqrun. Mistakes are reported as FILE:LINE:COL: error: MESSAGE\n"
    "on standard error, all of them (up to 20), with exit status 1; likely\n"
    "mistakes as FILE:LINE:COL: warning: MESSAGE.\n"
    "\n"
    "options:\n"
    "  -o OUT         the output file\n"
    "  -S             write the sqasm source instead (default FILE.sq), each C\n"
    "                 line as a comment before its code\n"
    "  -I DIR         look for #include files in DIR too\n"
    "  -D NAME[=VAL]  define a macro for the preprocessor\n"
    "  --help         this text\n"
    "\n"
    "Types: char is a signed byte; short, int, long and long long (and their\n"
    "unsigned forms) and pointers are 64-bit words: sizeof(int) is 8. int16_t\n"
    "and int32_t take 2 and 4 bytes; float and double are IEEE binary32 and\n"
    "binary64, computed in software.\n";

std::string stem(const std::string& path) {
    std::string s = path;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".c") == 0) s.resize(s.size() - 2);
    return s;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "sqcc: cannot write '%s'\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CompileOptions options;
    std::vector<std::string> files;
    std::string out;
    bool source_only = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* option) -> const char* {
            if (a.size() > 2) return argv[i] + 2;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "sqcc: '%s' needs a value (sqcc --help)\n", option);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "-S") {
            source_only = true;
        } else if (a.rfind("-o", 0) == 0) {
            const char* v = value("-o");
            if (!v) return 2;
            out = v;
        } else if (a.rfind("-I", 0) == 0) {
            const char* v = value("-I");
            if (!v) return 2;
            options.include_dirs.push_back(v);
        } else if (a.rfind("-D", 0) == 0) {
            const char* v = value("-D");
            if (!v) return 2;
            options.defines.push_back(v);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "sqcc: unknown option '%s' (sqcc --help)\n", a.c_str());
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "sqcc: no input files (sqcc --help)\n");
        return 2;
    }
    options.annotate = source_only;
    options.assemble = !source_only;
    Compilation c = compile_c(files, options);
    std::fputs(c.messages.c_str(), stderr);
    if (!c.ok) return 1;
    if (source_only) return write_file(out.empty() ? stem(files[0]) + ".sq" : out, c.source) ? 0 : 1;
    if (out.empty()) out = stem(files[0]) + ".bin";
    std::string symbols = out.size() > 4 && out.compare(out.size() - 4, 4, ".bin") == 0 ? out.substr(0, out.size() - 4)
                                                                                         : out;
    std::string image(c.assembly.image.begin(), c.assembly.image.end());
    if (!write_file(out, image) ||
        !write_file(symbols + ".sym", format_symbols(c.assembly) + format_function_frames(c.frames) + format_debug_info(c.debug)))
        return 1;
    return 0;
}
