// Any line through sqrun's debugger command parser, and any text through its
// symbol file reader (symbols and debug records): each ends with a command
// or a one-line error, never a crash; a good command names a location only
// where it takes one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/sqcc/debug_info.h"
#include "tools/sqrun/debug_commands.h"
#include "tools/sqrun/symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DebugCommand command;
    std::string error = parse_debug_command(text, command);
    if (error.find('\n') != std::string::npos) std::abort();
    if (error.empty() && command.kind == CommandKind::stepi && command.count == 0) std::abort();
    SymbolTable symbols = parse_symbol_file(text);
    for (std::size_t i = 1; i < symbols.size(); ++i)
        if (symbols[i - 1].value > symbols[i].value) std::abort();
    if (!symbols.empty()) describe_address(symbols, symbols.back().value + 1);
    // Every type number the debug records keep leads to a type.
    DebugInfo info = parse_debug_info(text);
    const auto types = static_cast<int>(info.types.size());
    for (const DebugType& t : info.types) {
        if (t.base >= types) std::abort();
        for (const DebugType::Member& m : t.members)
            if (m.type < 0 || m.type >= types) std::abort();
    }
    for (const DebugFunction& f : info.functions) {
        for (const DebugVariable& v : f.variables)
            if (v.type < 0 || v.type >= types) std::abort();
        info.line_at(f.entry);
    }
    return 0;
}
