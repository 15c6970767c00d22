// One pass over the source: lays out every line, looking up labels defined
// further on in the table of the pass before (see assembler.h). Its members
// are defined by subject: pass.cpp (lines, labels, instructions, bytes),
// macros.cpp (macros and .rept), directives.cpp, constant_pool.cpp and
// diagnostics.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/sqasm/assembler.h"
#include "tools/sqasm/expression.h"
#include "tools/sqasm/listing.h"
#include "tools/sqasm/source_files.h"

struct Macro {
    std::vector<std::string> params;
    Lines body;
};

struct Call {
    std::string macro;
    std::string file;
    int line;
};

using Arguments = std::vector<std::vector<Token>>;

// "0x1F": addresses in messages.
std::string hex(std::uint64_t v);

struct Pass {
    const AssemblyOptions& options;
    FileCache& cache;
    const std::map<std::string, std::int64_t>& previous;
    std::map<std::string, std::int64_t> symbols;
    std::map<std::string, Macro> macros;
    std::vector<std::uint8_t> image;
    std::uint64_t here = 0;
    std::string scope;  // the last global label: what "@name" belongs to
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string fatal;                     // an error that ends the assembly at once
    struct Unknown {
        std::size_t error;                 // its first message, or none past the error limit
        int repeats = 0;
    };
    std::map<std::string, Unknown> unknown;   // by message: unknown labels and macros
    std::set<std::string> scratch_warned;     // call site and word
    bool first_bytes_laid = false;
    bool laying_instruction = false;
    std::vector<std::string> include_stack;
    std::vector<Call> calls;
    int nesting = 0;
    int expansions = 0;
    std::uint64_t lines_seen = 0;
    bool stopped = false;
    // A pooled constant: its value and relocation (a number and an
    // address of the same value are two words of a relocatable pool).
    struct Pooled {
        std::int64_t value;
        std::int64_t relocation;
        bool operator==(const Pooled&) const = default;
    };
    std::vector<Pooled> pool;  // constants waiting for the next pool, in order of first use
    int pool_number = 0;
    std::vector<ListedLine> listed;
    bool zero_fill = false;  // the current line lays out zero fill (for the listing)
    const SourceLine* current = nullptr;
    // The .equ constants: where each is defined and the names its value
    // uses. Constants defined in terms of each other settle at 0 like any
    // fixed point of the passes, so the cycle is looked for by name.
    struct Constant {
        std::string site;
        std::vector<std::string> uses;
    };
    std::map<std::string, Constant> constants;
    std::vector<std::string>* recording = nullptr;  // the names a .equ's expression looks up
    // Relocatable assembly (relocation.cpp): the relocation (see
    // expression.h) of each .equ constant, this pass's and the pass
    // before's (labels are addresses: 1); that of the last expression or
    // operand; and the offsets of the words laid out that hold addresses.
    std::map<std::string, std::int64_t> relocations;
    const std::map<std::string, std::int64_t>* previous_relocations = nullptr;
    std::int64_t last_relocation = 0;
    std::vector<std::uint64_t> relocated;

    Pass(const AssemblyOptions& o, FileCache& c, const std::map<std::string, std::int64_t>& p)
        : options(o), cache(c), previous(p) {}

    // diagnostics.cpp
    std::string site() const;              // "file:line", the outermost macro call's
    std::string macro_context() const;     // " (in macro 'm', file:line)" inside a macro
    void error(const std::string& message);
    void fatal_error(const std::string& message);
    void warning(const std::string& message);
    // A name that is not defined: reported at its first use; later uses
    // are counted, and the summary says where the name would come from.
    void unknown_name(const std::string& kind, const std::string& name);
    void summarise_unknown_names();
    std::string macro_defining(const std::string& label) const;
    void check_first_bytes();
    void check_scratch_words(const std::string& macro, const Arguments& args);
    void check_constant_cycles();

    // pass.cpp
    void run(const Lines& lines);
    void line(const SourceLine& source);
    void statement(const std::vector<Token>& t, std::size_t pos);
    void subleq(const std::vector<Token>& t, std::size_t pos);
    std::string qualify(const std::string& name) const;
    std::int64_t lookup(const std::string& name);
    bool define(const std::string& name, std::int64_t value);
    bool expression(const std::vector<Token>& t, std::size_t& pos, std::int64_t& value);
    bool end_of_line(const std::vector<Token>& t, std::size_t pos);
    bool split_arguments(const std::vector<Token>& t, std::size_t pos, Arguments& out);
    bool emit(const std::uint8_t* bytes, std::uint64_t n);
    void emit_word(std::int64_t value, std::int64_t relocation = 0);
    bool count_expanded_line();

    // constant_pool.cpp
    bool operand(const std::vector<Token>& t, std::size_t& pos, std::int64_t& value);
    std::string pool_name(const Pooled& constant) const;
    std::int64_t lookup_pool(const Pooled& constant);
    void place_pool();

    // directives.cpp
    void directive(const std::vector<Token>& t, std::size_t pos);
    bool single_expression(const std::vector<Token>& t, std::size_t pos, std::int64_t& value);
    void include(const std::string& name);

    // relocation.cpp
    std::int64_t relocation_of(const std::string& name) const;
    bool relocatable(std::int64_t relocation);
    bool number_expected(const std::string& directive);
    void relocate_word(std::int64_t relocation);

    // macros.cpp
    bool collect_block(const Lines& lines, std::size_t& i, const char* open, const char* close, Lines& body);
    void define_macro(const std::vector<Token>& t, Lines body);
    void expand(const std::string& name, const Macro& macro, const std::vector<Token>& t, std::size_t pos);
    void repeat(const std::vector<Token>& t, const Lines& body);
};
