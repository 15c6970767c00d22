// The parser: one translation unit's tokens into the program's typed tree,
// with every semantic check on the way (names, types, lvalues, the subset).
#pragma once

#include <vector>

#include "tools/sqcc/ast.h"
#include "tools/sqcc/lexer.h"

// Adds the unit's functions and globals to program; throws CompileError.
void parse_unit(const std::vector<CToken>& tokens, CProgram& program);

// Checks that every function and variable used is defined somewhere;
// throws CompileError at the first use of one that is not. Functions whose
// names start with __sq_ come from the runtime in assembly.
void check_definitions(const CProgram& program);

// The label for a C name: the name itself unless an assembler name or an
// earlier label has it.
std::string make_label(CProgram& program, const std::string& name);
