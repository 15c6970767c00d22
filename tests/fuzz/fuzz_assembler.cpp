// Any source text through the assembler: it must end with an image or with
// messages, never crash, and an assembly that succeeds has no errors.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/sqasm/assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AssemblyOptions options;
    options.listing = size % 2 == 1;
    // Expansion beyond this only costs time: its limit is tested on its own.
    options.max_expanded_lines = 100'000;
    const Assembly assembly = assemble_source(text, "<fuzz>", options);
    if (assembly.ok != assembly.errors.empty()) std::abort();
    if (assembly.ok) format_symbols(assembly);
    return 0;
}
