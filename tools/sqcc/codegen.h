// The code generator: the typed tree to sqasm source.
//
// How C maps onto SUBLEQ here:
// - Every function owns a block of words just below its entry label: its
//   scalar locals and expression temporaries, a frame pointer when it needs
//   a frame, its parameters (parameter i at entry - 16 - 8i) and its return
//   word (entry - 8, holding the negated return address). A caller writes
//   the arguments straight into the callee's parameter words, the negated
//   address to come back to into its return word, and jumps; the callee
//   returns by patching that address into its last instruction. A call
//   through a pointer finds the same words relative to the pointer.
// - Values live in fixed words and are used as operands directly: a
//   variable is its word, a constant a pooled word, an intermediate result
//   a temporary word of the function.
// - The scratch words that copies, byte access and branches need are the
//   function's own too (just below its block, not saved by recursion), so
//   cores running different functions do not share them; the runtime
//   routines' words, the return value word (cc_rv) and the stack are
//   shared (<machine.h> says what that means for a second core).
// - Recursion: a function that can be reached again from one of its calls
//   (the call graph, with calls through pointers reaching every function
//   whose address is taken) pushes its whole block on the stack (std_sp,
//   as std.sq's push) before such a call and pops it after, so each
//   activation finds its own words again. Its arrays, structs and locals
//   whose address is taken live in a stack frame; in other functions they
//   have fixed storage.
// - Pointers are dereferenced by self-modified operands: the address is
//   written into an operand of the instruction that reads or writes.
// - A byte at address p is the low byte of the big-endian word at p - 7;
//   the 7 bytes above it, times 256, are the word at p - 8 times 256, so
//   byte = word(p - 7) - 256 * word(p - 8): two reads and eight doublings
//   (about 35 instructions, 45 through a pointer). A byte is written as
//   the word at p - 7: 256 * word(p - 8) plus the byte. Truncating a value
//   to a byte uses the same identity on a scratch word.
// - Multiplication, division, remainder, bitwise operations and shifts by
//   a variable count are runtime routines (guest/libc/runtime.sq), called
//   with negated operands in fixed words: a call costs about 8
//   instructions besides the routine's work (measured with a loop around
//   each: multiply about 700, divide and remainder about 2,300, and/or/xor
//   about 1,200, a shift right about 15 per bit kept; the loop itself
//   costs 25 an iteration).
#pragma once

#include <string>

#include "tools/sqcc/ast.h"

struct CodegenOptions {
    bool annotate = false;     // each C line as a comment before its code
    std::string runtime_text;  // guest/libc/runtime.sq, placed at address 0
};

// The whole program's sqasm source. Throws CompileError (for example for a
// missing main).
std::string generate_program(CProgram& program, const CodegenOptions& options);
