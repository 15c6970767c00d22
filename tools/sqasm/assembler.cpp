/*
 * Assembles lexed source by running whole passes until the symbol table, and in relocatable mode
 * the relocation table, comes out the same as the one the pass started with, or until 16 passes
 * have run. Each Pass looks forward labels up in the previous pass's tables. Only the last pass's
 * errors are kept. Its image, relocations, warnings, user symbols and optional listing are
 * returned only if there are no errors.
 */
#include "tools/sqasm/assembler.h"

#include <algorithm>
#include <cstdio>

#include "tools/sqasm/pass.h"

namespace {

constexpr int max_passes = 16;

// Pool entries, named "=N:value" by the constant pool, and names containing '~' are kept out of
// the symbol file.
bool user_symbol(const std::string& name) { return name[0] != '=' && name.find('~') == std::string::npos; }

Assembly assemble(const Lines& top, const std::string& top_identity, FileCache& cache,
                  const AssemblyOptions& options) {
    // Both tables start empty, so on the first pass every forward reference is still unknown.
    std::map<std::string, std::int64_t> previous, previous_relocations;
    Assembly result;
    for (int n = 1;; ++n) {
        Pass pass(options, cache, previous);
        pass.previous_relocations = &previous_relocations;
        pass.include_stack.push_back(top_identity);
        pass.run(top);
        // A fatal error ends the assembly at once with that one message, and no further pass runs.
        if (!pass.fatal.empty()) {
            result.errors = {pass.fatal};
            return result;
        }
        // Anything place_pool reports is tied to the last top-level line, or to no line when the
        // source is empty.
        pass.current = top.empty() ? nullptr : &top.back();
        // The end-of-source pool is placed before the comparison, so its addresses have to settle
        // too.
        if (!pass.pool.empty()) pass.place_pool();
        bool settled =
            pass.symbols == previous && (!options.relocatable || pass.relocations == previous_relocations);
        if (settled || n == max_passes) {
            // Constants in a cycle are the reason passes do not settle, if
            // they are not.
            std::size_t before = pass.errors.size();
            pass.check_constant_cycles();
            // The generic message is added only when the cycle check found nothing.
            if (!settled && pass.errors.size() == before) pass.error("addresses do not settle");
            pass.summarise_unknown_names();
            result.errors = std::move(pass.errors);
            result.ok = result.errors.empty();
            // A failed assembly's warnings are mostly its errors' echoes.
            if (!result.ok) return result;
            result.warnings = std::move(pass.warnings);
            result.image = std::move(pass.image);
            result.relocations = std::move(pass.relocated);
            for (const auto& [name, value] : pass.symbols)
                if (user_symbol(name)) result.symbols.push_back({name, value});
            // The map yields symbols in name order, and the stable sort keeps that order among
            // equal values.
            std::stable_sort(result.symbols.begin(), result.symbols.end(),
                             [](const AssembledSymbol& a, const AssembledSymbol& b) { return a.value < b.value; });
            if (options.listing) result.listing = format_listing(pass.listed, result.image);
            return result;
        }
        previous = std::move(pass.symbols);
        previous_relocations = std::move(pass.relocations);
    }
}

}  // namespace

const char* standard_library_dir() { return SQASM_LIBRARY_DIR; }

Assembly assemble_file(const std::string& path, const AssemblyOptions& options) {
    std::string text, failure;
    if (!read_whole_file(path, text, failure)) {
        Assembly result;
        result.errors.push_back(path + ": cannot read: " + failure);
        return result;
    }
    FileCache cache;
    return assemble(lex_text(text, path), file_identity(path), cache, options);
}

Assembly assemble_source(const std::string& text, const std::string& name, const AssemblyOptions& options) {
    FileCache cache;
    return assemble(lex_text(text, name), name, cache, options);
}

std::string format_symbols(const Assembly& assembly) {
    std::string out;
    char text[32];
    for (const AssembledSymbol& s : assembly.symbols) {
        // Values are printed as unsigned, so -1 becomes FFFFFFFFFFFFFFFF. Sixteen digits, a space
        // and the NUL fit easily in 32 bytes.
        std::snprintf(text, sizeof text, "%016llX ", static_cast<unsigned long long>(s.value));
        out += text + s.name + "\n";
    }
    return out;
}
