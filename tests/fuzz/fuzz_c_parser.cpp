// Any text as preprocessed C through sqcc's lexer, parser and code
// generator: it must end with a program or with diagnostics, never crash.
#include <cstdint>
#include <string>

#include "tools/sqcc/codegen.h"
#include "tools/sqcc/lexer.h"
#include "tools/sqcc/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CProgram program;
    parse_unit(lex_preprocessed(text, program.diagnostics), program, 0, 0);
    if (program.diagnostics.errors() == 0) check_definitions(program);
    if (program.diagnostics.errors() > 0) return 0;
    try {
        generate_program(program, {});
    } catch (const CompileError&) {
    }
    return 0;
}
