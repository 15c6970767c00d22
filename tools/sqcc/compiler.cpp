/*
 * Compiles the given C files together with every .c file in the library's src directory into one
 * program. Each unit is preprocessed and parsed into a shared CProgram. If all of them preprocess
 * and no errors occur, definitions are checked and the generator turns the program into assembly
 * source, with the runtime text put in front. When assembling is asked for, the source is
 * assembled, and for an os build it is also packed into a program file. Symbol addresses then give
 * each function's frame record and the debug info. Finally, internal_symbol drops the generator's
 * own labels from the symbol list, and the rest are renamed to their C names.
 */
#include "tools/sqcc/compiler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/sqasm/program_file.h"
#include "tools/sqcc/codegen.h"
#include "tools/sqcc/debug_collect.h"
#include "tools/sqcc/lexer.h"
#include "tools/sqcc/parser.h"
#include "tools/sqcc/preprocess.h"

namespace {

std::vector<std::string> library_sources() {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error_code overload, a missing or unreadable directory gives no files instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(c_library_dir()) + "/src", ec))
        if (entry.path().extension() == ".c") files.push_back(entry.path().string());
    // Sorted by path, so the library units come in the same order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Labels of the generator's own (branches, temporaries, the string pool)
// would only crowd the names of C functions and globals.
bool internal_symbol(const std::string& name) {
    // Labels with the cc_str prefix belong to the string pool.
    if (name.rfind("cc_str", 0) == 0) return true;
    std::size_t at = name.find('@');
    if (at == std::string::npos) return false;
    std::string local = name.substr(at + 1);
    if (local == "rj" || local == "return" || local == "blk" || local == "loop" || local == "done" || local == "s" ||
        local == "u" || local == "v" || local == "bw" || local == "rv" || local == "sp")
        return true;
    // A block's stack pointer for its variable-length arrays (vs2).
    if (local.size() > 2 && local.rfind("vs", 0) == 0 && local.find_first_not_of("0123456789", 2) == std::string::npos)
        return true;
    // Line marks for debuggers (ln4, lnend).
    if (local == "lnend" ||
        (local.size() > 2 && local.rfind("ln", 0) == 0 && local.find_first_not_of("0123456789", 2) == std::string::npos))
        return true;
    // A call site's storage for a returned struct (sr3).
    if (local.size() > 2 && local.rfind("sr", 0) == 0 && local.find_first_not_of("0123456789", 2) == std::string::npos)
        return true;
    // Temps (t3), branch labels (L12) and the instructions of save sites
    // after them (L12c0, L12w0, L12r0).
    auto digits_from = [&](std::size_t at) {
        std::size_t end = local.find_first_not_of("0123456789", at);
        return end == std::string::npos ? local.size() : end;
    };
    // Worked trace: "L12w0" has digits from index 1 to 3, then 'w', then site digits up to 5,
    // which is its size, so it is internal. "t3" ends its digits at its size, so it is internal.
    // "Lx" has no digits, and "L12w" has none after 'w', so both are kept.
    if (local.size() < 2 || (local[0] != 'L' && local[0] != 't')) return false;
    std::size_t end = digits_from(1);
    if (end == 1) return false;
    if (end == local.size()) return true;
    if (local[0] != 'L' || (local[end] != 'c' && local[end] != 'w' && local[end] != 'r')) return false;
    std::size_t site_end = digits_from(end + 1);
    return site_end > end + 1 && site_end == local.size();
}

}  // namespace

const char* c_library_dir() { return SQCC_LIBC_DIR; }

Compilation compile_c(const std::vector<std::string>& files, const CompileOptions& options) {
    Compilation result;
    std::vector<std::string> units = files;
    for (const std::string& f : library_sources()) units.push_back(f);
    std::vector<std::string> defines = options.defines;
    if (options.os) defines.push_back("__SQOS__");
    std::vector<std::string> include_dirs = options.include_dirs;
    include_dirs.push_back(std::string(c_library_dir()) + "/include");
    include_dirs.push_back(SQCC_GENERATED_INCLUDE_DIR);  // <machine.h>

    // Every unit is parsed however many mistakes the ones before had, so
    // that one run reports them all; the first 20 errors are kept.
    CProgram program;
    // Units at this index and beyond are library sources, since they were appended after the
    // user's files.
    program.first_library_unit = static_cast<int>(files.size());
    auto report = [&]() { result.messages += program.diagnostics.text(c_library_dir()); };
    bool preprocessed = true;
    // Units that fail to preprocess are skipped, but the loop goes on, so their cpp messages and
    // later units' errors are still gathered.
    for (std::size_t k = 0; k < units.size() && !program.diagnostics.full(); ++k) {
        PreprocessResult pp = preprocess(units[k], include_dirs, defines,
                                         std::string(c_library_dir()) + "/include/sqcc_builtins.h");
        result.messages += pp.messages;  // cpp's own, as they come
        if (!pp.ok) {
            preprocessed = false;
            continue;
        }
        std::size_t first_message = program.diagnostics.size();
        parse_unit(lex_preprocessed(pp.output, program.diagnostics), program, static_cast<int>(k), first_message);
    }
    // check_definitions runs only when every unit preprocessed and parsed without errors.
    if (preprocessed && program.diagnostics.errors() == 0) check_definitions(program);
    if (!preprocessed || program.diagnostics.errors() > 0) {
        report();
        return result;
    }
    CodegenOptions codegen;
    codegen.annotate = options.annotate;
    codegen.library_dir = c_library_dir();
    codegen.relocatable = options.os;
    std::ifstream runtime(std::string(c_library_dir()) + "/runtime.sq");
    std::stringstream text;
    text << runtime.rdbuf();
    codegen.runtime_text = text.str();
    // The cc_os definition is added only to a non-empty text, so an unreadable or empty runtime.sq
    // is still caught by the test below.
    if (!codegen.runtime_text.empty()) codegen.runtime_text.insert(0, options.os ? ".equ cc_os, 1\n" : ".equ cc_os, 0\n");
    if (codegen.runtime_text.empty()) {
        result.messages += std::string("sqcc: cannot read ") + c_library_dir() + "/runtime.sq\n";
        return result;
    }
    try {
        result.source = generate_program(program, codegen);
    } catch (const CompileError& e) {
        // A generator error becomes an ordinary diagnostic, reported in the same way as the
        // parser's.
        program.diagnostics.error(e.pos, e.what());
        report();
        return result;
    }
    report();
    // Without assembling, success means the source alone is filled in.
    if (!options.assemble) {
        result.ok = true;
        return result;
    }
    AssemblyOptions assembly_options;
    assembly_options.include_dirs.push_back(c_library_dir());
    assembly_options.relocatable = options.os;
    result.assembly = assemble_source(result.source, "<sqcc output>", assembly_options);
    std::string failure;
    // A program file is made only for os builds whose assembly succeeded. Its failure text joins
    // the assembly errors.
    if (result.assembly.ok && options.os && !make_program_file(result.assembly, result.program_file, failure))
        result.assembly.errors.push_back(failure);
    if (!result.assembly.ok || !failure.empty()) {
        result.messages += "sqcc: internal error: the generated source does not assemble:\n";
        // At most the first 10 assembler errors are listed.
        for (std::size_t k = 0; k < result.assembly.errors.size() && k < 10; ++k)
            result.messages += result.assembly.errors[k] + "\n";
        return result;
    }
    std::map<std::string, std::int64_t> address;
    for (const AssembledSymbol& s : result.assembly.symbols) address[s.name] = s.value;
    for (const auto& f : program.functions) {
        auto entry = address.find(f->label), block = address.find(f->label + "@blk");
        // A function is skipped when it has no body, or when its entry or its @blk label was not
        // assembled.
        if (!f->body || entry == address.end() || block == address.end()) continue;  // not in the image
        CFunctionFrame frame;
        frame.entry = static_cast<std::uint64_t>(entry->second);
        frame.block = static_cast<std::uint64_t>(block->second);
        frame.frame_bytes = static_cast<std::uint64_t>(f->frame_bytes);
        for (const Function::SavingCall& call : f->saving_calls)
            frame.saving_calls.push_back(
                {static_cast<std::uint64_t>(address.at(call.back)), call.words, call.return_index});
        result.frames.push_back(frame);
    }
    result.debug = collect_debug_info(program, address, {c_library_dir(), SQCC_GENERATED_INCLUDE_DIR});
    // Frames are ordered by entry address.
    std::sort(result.frames.begin(), result.frames.end(),
              [](const CFunctionFrame& a, const CFunctionFrame& b) { return a.entry < b.entry; });
    // The symbol file names statics by their C names too (two units' may
    // share one).
    auto& symbols = result.assembly.symbols;
    // Internal labels are filtered out before renaming, because internal_symbol tests the label's
    // '@' form.
    symbols.erase(std::remove_if(symbols.begin(), symbols.end(),
                                 [](const AssembledSymbol& s) { return internal_symbol(s.name); }),
                  symbols.end());
    // The remaining labels are given their C names.
    for (AssembledSymbol& s : symbols) s.name = c_name_of_label(s.name);
    result.ok = true;
    return result;
}
