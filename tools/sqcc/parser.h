// The parser: one translation unit's tokens into the program's typed tree,
// with every semantic check on the way (names, types, lvalues, the subset).
#pragma once

#include <vector>

#include "tools/sqcc/ast.h"
#include "tools/sqcc/lexer.h"

// How deeply the parse may nest (each expression level, declarator,
// array bound, statement and initializer counts) and the code generator's
// walk of an expression may recurse: deeper input is a "nesting too deep"
// error. sqcc gives the compiler a stack with room for this depth even in
// a sanitizer's build.
inline constexpr int max_nesting = 1000;

// Adds the unit's functions and globals to program. Mistakes go to
// program.diagnostics: each statement or declaration that goes wrong is
// reported and skipped, and the parse goes on (until the diagnostics are
// full); likely mistakes are warnings there. The unit's messages, from
// index first_message on (the lexer's come first), are put into source order.
// unit numbers the translation units: names with internal linkage (static
// at file scope) are kept apart by it.
void parse_unit(const std::vector<CToken>& tokens, CProgram& program, int unit, std::size_t first_message);

// Reports each function and variable used but defined nowhere, at its
// first use. Functions whose names start with __sq_ come from the runtime
// in assembly.
void check_definitions(CProgram& program);

// The label for a C name with external linkage: the name itself unless an
// assembler name or an earlier label has it.
std::string make_label(CProgram& program, const std::string& name);

// The label for a file-scope static of translation unit `unit`: the C name
// qualified by the unit ("cc_u2_count"), so that the statics of different
// units never meet, nor meet a name with external linkage.
inline const std::string static_label_prefix = "cc_u";
std::string static_label(CProgram& program, int unit, const std::string& name);
// The C name again from such a label (and its locals: "cc_u2_f@x" is
// "f@x"); any other label as it is.
std::string c_name_of_label(const std::string& label);
