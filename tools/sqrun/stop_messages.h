// What sqrun says on standard error when a run ends before the guest powers
// off, in runs with and without the debugger.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/sqrun/options.h"
#include "tools/sqrun/run_loop.h"
#include "tools/sqrun/symbols.h"

inline constexpr int stopped_status = 124;  // as timeout(1) ends

// "sqrun: stopped after 1001 instructions (--max-instructions): core 0 at
// spin+24, core 1 at work" (the core that stopped first, then every other
// core the guest has running).
std::string run_end_message(const SqrunOptions& options, RunEnd end, const SymbolTable& symbols, int first,
                            const std::function<std::uint64_t(int)>& pc_of);
