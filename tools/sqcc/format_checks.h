// Checks of printf- and scanf-family calls against their format string, as
// gcc's -Wformat does: each conversion's argument type, missing and extra
// arguments, unknown conversions, and flags or length modifiers that do
// not go with their conversion. Messages and their [-W...] suffixes are
// gcc's; each points at its conversion in the literal where the literal's
// first piece can be found in the source line.
#pragma once

#include <string>
#include <vector>

#include "tools/sqcc/ast.h"

// A call of function (printf, fprintf, sprintf, snprintf, scanf, fscanf or
// sscanf; anything else is left alone) of type function_type, with its
// arguments as the call node holds them (converted, variadic ones
// promoted). Only a string literal format is checked; nothing is said when
// an argument is a mistaken expression (of error_type).
void check_format_call(const std::string& function, const Type* function_type, const std::vector<NodePtr>& args,
                       const Type* error_type, CDiagnostics& diagnostics);
