// sqcc: compiles C programs into boot images for the machine.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sqasm/output_file.h"
#include "tools/sqcc/compiler.h"
#include "tools/sqcc/preprocess.h"

namespace {

const char usage_text[] =
    "usage: sqcc [-o OUT] [-S] [-I DIR] [-D NAME[=VALUE]] FILE.c...\n"
    "\n"
    "Compiles and links the C files with the C library into a boot image\n"
    "(default: the first file without .c, plus .bin) and writes the symbol\n"
    "file beside it (OUT without .bin, plus .sym), which names C functions and\n"
    "globals for sqrun. Mistakes are reported as FILE:LINE:COL: error: MESSAGE\n"
    "on standard error, all of them (up to 20), with exit status 1; likely\n"
    "mistakes as FILE:LINE:COL: warning: MESSAGE. Outputs are written whole or\n"
    "not at all (an existing file stays as it was when a write fails) and are\n"
    "never one of the inputs.\n"
    "\n"
    "options:\n"
    "  -o OUT         the output file\n"
    "  -S             write the sqasm source instead (default FILE.sq), each C\n"
    "                 line as a comment before its code\n"
    "  -I DIR         look for #include files in DIR too\n"
    "  -D NAME[=VAL]  define a macro for the preprocessor\n"
    "  --os           a program for sqos instead of a boot image: a relocatable\n"
    "                 program file (guest/sqos/program_format.h) whose standard\n"
    "                 streams, files, clock requests and exit go to its own\n"
    "                 request block; no text console on the screen, no\n"
    "                 core_start or core_stop; __SQOS__ is defined\n"
    "  --cpp-seconds N  how long the preprocessor may take per file (default 60);\n"
    "                 its output may take up to 64 MiB\n"
    "  --help         this text\n"
    "\n"
    "Types: char is a signed byte; short, int, long and long long (and their\n"
    "unsigned forms) and pointers are 64-bit words: sizeof(int) is 8. int16_t\n"
    "and int32_t take 2 and 4 bytes; float and double are IEEE binary32 and\n"
    "binary64, computed in software.\n";

// Strips only a trailing ".c" with something before it: "a.c" becomes "a", while ".c" and "x.cpp"
// stay as they are.
std::string stem(const std::string& path) {
    std::string s = path;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".c") == 0) s.resize(s.size() - 2);
    return s;
}

bool write_file(const std::string& path, std::string_view bytes) {
    std::string reason;
    if (write_output_file(path, bytes, reason)) return true;
    std::fprintf(stderr, "sqcc: cannot write '%s': %s\n", path.c_str(), reason.c_str());
    return false;
}

// The compiler recurses as deeply as the source nests, up to its nesting
// limit, with frames that a sanitizer's build makes several times larger:
// it runs on a thread whose stack has room for that (only the pages used
// are ever committed).
constexpr std::size_t compiler_stack_bytes = std::size_t{1} << 30;

// files and options point at main's objects, which outlive the thread because
// compile_on_large_stack joins it before returning.
struct CompileJob {
    const std::vector<std::string>* files;
    const CompileOptions* options;
    Compilation result;
};

void* run_compile(void* job) {
    auto* j = static_cast<CompileJob*>(job);
    j->result = compile_c(*j->files, *j->options);
    return nullptr;
}

// Runs compile_c on a new thread with a 1 GiB stack and waits for it. If the thread cannot be
// made, the compile runs on the calling thread instead.
Compilation compile_on_large_stack(const std::vector<std::string>& files, const CompileOptions& options) {
    CompileJob job{&files, &options, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, compiler_stack_bytes);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, run_compile, &job);
    pthread_attr_destroy(&attributes);
    if (failed) {
        run_compile(&job);  // no room for the large stack: the usual one then
    } else {
        pthread_join(thread, nullptr);
    }
    return std::move(job.result);
}

}  // namespace

int main(int argc, char** argv) {
    CompileOptions options;
    std::vector<std::string> files;
    std::string out;
    bool source_only = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A value attached to its option ("-Idir") is taken from after the first two characters;
        // otherwise the next argument is consumed, and a missing one prints the error and yields
        // null.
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
        } else if (a == "--os") {
            options.os = true;
        } else if (a.rfind("-o", 0) == 0) {
            const char* v = value("-o");
            if (!v) return 2;
            out = v;
        } else if (a.rfind("-I", 0) == 0) {
            const char* v = value("-I");
            if (!v) return 2;
            options.include_dirs.push_back(v);
        } else if (a == "--cpp-seconds") {
            // Takes only a separate value; a missing one gives "", which the check below rejects.
            // !(x > 0) also rejects NaN, so "1.5" passes while "0", "abc" and "5s" do not.
            const char* v = i + 1 < argc ? argv[++i] : "";
            char* end;
            PreprocessLimits limits;
            limits.max_seconds = std::strtod(v, &end);
            if (*v == 0 || *end != 0 || !(limits.max_seconds > 0)) {
                std::fprintf(stderr, "sqcc: --cpp-seconds needs a number of seconds above 0 (sqcc --help)\n");
                return 2;
            }
            set_preprocess_limits(limits);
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
    // For "prog.c" the default is "prog.bin", or "prog.sq" with -S.
    if (out.empty()) out = stem(files[0]) + (source_only ? ".sq" : ".bin");
    // "prog.bin" gets "prog.sym" and "a.out" gets "a.out.sym"; a bare ".bin" is not stripped and
    // gives ".bin.sym".
    std::string symbols = (out.size() > 4 && out.compare(out.size() - 4, 4, ".bin") == 0 ? out.substr(0, out.size() - 4)
                                                                                          : out) + ".sym";
    std::vector<std::string> outputs = {out};
    // The symbol file is written only when assembling, so only then is it checked against the
    // inputs.
    if (!source_only) outputs.push_back(symbols);
    if (std::string clash = output_clash(outputs, files); !clash.empty()) {
        std::fprintf(stderr, "sqcc: %s\n", clash.c_str());
        return 2;
    }
    options.annotate = source_only;
    options.assemble = !source_only;
    // Installed before compiling so that a signal during preprocessing also kills cpp's group.
    end_preprocessor_on_signals();
    Compilation c = compile_on_large_stack(files, options);
    // Printed even on success, as they may hold warnings.
    std::fputs(c.messages.c_str(), stderr);
    if (!c.ok) return 1;
    if (source_only) return write_file(out, c.source) ? 0 : 1;
    const std::vector<std::uint8_t>& image = c.assembly.image;
    // With --os the relocatable program file is written, otherwise the raw boot image bytes.
    std::string_view written = options.os ? std::string_view(c.program_file)
                                          : std::string_view(reinterpret_cast<const char*>(image.data()), image.size());
    // The symbol file joins symbols, function frames and debug information. If writing the output
    // fails, the symbol file is not written.
    if (!write_file(out, written) ||
        !write_file(symbols, format_symbols(c.assembly) + format_function_frames(c.frames) + format_debug_info(c.debug)))
        return 1;
    return 0;
}
