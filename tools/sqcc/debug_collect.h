// The debug information of a compiled program (debug_info.h), gathered
// from the typed tree, what the code generator recorded about each function
// and the assembled labels' addresses.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/sqcc/ast.h"
#include "tools/sqcc/debug_info.h"

// Functions and globals from files under library_dirs are left out.
DebugInfo collect_debug_info(const CProgram& program, const std::map<std::string, std::int64_t>& address,
                             const std::vector<std::string>& library_dirs);
