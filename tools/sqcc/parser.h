// The parser: one translation unit's tokens into the program's typed tree,
// with every semantic check on the way (names, types, lvalues, the subset).
#pragma once

#include <vector>

#include "tools/sqcc/ast.h"
#include "tools/sqcc/lexer.h"

// Adds the unit's functions and globals to program. Mistakes go to
// program.diagnostics: each statement or declaration that goes wrong is
// reported and skipped, and the parse goes on (until the diagnostics are
// full); likely mistakes are warnings there. The unit's messages, from
// index first_message on (the lexer's come first), are put into source order.
void parse_unit(const std::vector<CToken>& tokens, CProgram& program, std::size_t first_message);

// Reports each function and variable used but defined nowhere, at its
// first use. Functions whose names start with __sq_ come from the runtime
// in assembly.
void check_definitions(CProgram& program);

// The label for a C name: the name itself unless an assembler name or an
// earlier label has it.
std::string make_label(CProgram& program, const std::string& name);
