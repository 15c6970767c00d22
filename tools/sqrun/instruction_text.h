// Instructions as the debugger, the trace and the disassembler show them,
// with every address named after its symbol.
#pragma once

#include <string>

#include "core/guest_memory.h"
#include "tools/sqrun/stepper.h"
#include "tools/sqrun/symbols.h"

// "core 0 at loop+24: A=one B=counter C=done; B: 5 -> 4; not taken"
std::string describe_step(const SymbolTable& symbols, int core, const Executed& e);

// "loop+24: one, counter, done": the instruction in guest memory at `at`,
// its C operand read at the build's width.
std::string describe_instruction(const SymbolTable& symbols, guest_addr at, bool narrow);
