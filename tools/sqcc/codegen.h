// The code generator: the typed tree to sqasm source. It emits instruction
// records (generator.h) and writes them as text at the end; its files are
// codegen.cpp (the driver, functions and data), codegen_idioms.cpp (SUBLEQ
// idioms), codegen_tree.cpp (the walk over the tree) and codegen_saves.cpp
// (saving words around recursive calls, and the text).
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
//   a temporary word of the function. A statement's unused value is never
//   copied: i++ and x += y on a word (an integer or pointer variable, or a
//   word through a pointer) are made in place, one instruction for a
//   constant step. A value bound for a local's word or for the return
//   word (x = ..., return ...) is made there when it is a call's result, a
//   conditional or a sum, without a temp and a copy.
// - Comparisons: x <= y is x - y <= 0 where that cannot overflow. Two
//   positive words take that path after two sign tests (7 instructions);
//   against a constant k the sign of x alone decides or clears the way (4
//   for k >= 0); other signs go through sign tests first. Unsigned
//   operands in 1 .. 2^63 - 1 compare the same way, others with their top
//   bits flipped. A switch subtracts each case's value in turn from a
//   running difference (one instruction and a zero test per case). Loops
//   test their condition at the bottom, so an iteration has no jump of its
//   own.
// - A test subtracts from the word it tests, which writes the word back.
//   Globals, statics and words at fixed addresses, which another core or
//   the host may write meanwhile, are therefore tested through a copy;
//   a function's own words are tested in place.
// - The scratch words that copies, byte access and branches need are the
//   function's own too (just below its block, not saved by recursion), so
//   cores running different functions do not share them; the runtime
//   routines' words, the return value word (cc_rv) and the stack are
//   shared (<machine.h> says what that means for a second core).
// - Recursion: a function that can be reached again from one of its calls
//   (the call graph, with calls through pointers reaching every function
//   whose address is taken) pushes on the stack (std_sp) before such a
//   call the words of its block that are live after it, and pops them
//   after, so each activation finds its own values again. Liveness is
//   computed over the function's own generated instructions (every read
//   of a block word names it; a push counts as a read of what it saves, so
//   the sets grow until they settle). Pushes and pops are inline: the
//   site's instructions address the stack at base + 8i and are all moved
//   by the distance of their first operand from std_sp (6k + 6
//   instructions to push k words, 3k + 6 to pop them). A variadic
//   function's block, which pointers reach, is saved whole by cc_save.
//   Arrays, structs and locals whose address is taken live in a stack
//   frame in recursive functions; in other functions they have fixed
//   storage.
// - Pointers are dereferenced by self-modified operands: the address is
//   written into an operand of the instruction that reads or writes.
// - A byte at address p is the low byte of the big-endian word at p - 7;
//   the 7 bytes above it, times 256, are the word at p - 8 times 256, so
//   byte = word(p - 7) - 256 * word(p - 8): two reads and a multiply by
//   256 (about 21 instructions, 29 through a pointer). A byte is written
//   as the word at p - 7: 256 * word(p - 8) plus the byte. Truncating a
//   value to a byte uses the same identity on a scratch word.
// - Constant factors (array indexing, x * k, x << k, the 256 above) are
//   the shortest run of subtractions between the value's word and a
//   scratch word that multiplies by k, found breadth first when generating
//   (14 instructions for 256 where eight doublings take 24; 6 for 8; 9
//   for 24, an element of three words). Factors above 256 are doublings
//   for powers of two, else the multiply routine. A scaled index is a new
//   temp, and the array's address is added into it.
// - Multiplication, division, remainder, bitwise operations and shifts by
//   a variable count are runtime routines (guest/libc/runtime.sq), called
//   with negated operands in fixed words: a call costs about 8
//   instructions besides the routine's work. The routines skip leading
//   zero bytes a byte at a time (a multiply by 256 in 14 instructions), so
//   small operands cost less: with operands below 2^20, measured with a
//   loop around each, multiply about 330 to 410, divide and remainder about
//   610, and/or/xor about 450 to 600 (full 64-bit operands: about 700,
//   1,550 and 1,150); a shift right costs about 15 per bit kept.
// - Narrow values: a 2- or 4-byte integer or a float at p is the low bytes
//   of the word at p + w - 8, by the same identity as a byte (times 2^(8w)
//   instead of 256); a value of a narrow type is kept in its range in a
//   word (a 32-bit unsigned sum is wrapped as it is made).
// - Floating point is the C library's software routines on the values'
//   bits (guest/libc/src/softfloat.c): a double is its word, a float its
//   32 bits in the low half of a word. Arithmetic, comparisons and
//   conversions are calls; -x flips the sign bit. Bit-fields are read and
//   written by two library routines on their word (bits.c).
// - Structs go by address: a struct argument is its address, which the
//   callee copies into its own storage at entry; a function returning one
//   copies it into a buffer of its own and returns the buffer's address,
//   which the caller copies at once into storage of the call site.
// - Variable-length arrays take the stack below the frame (the word named
//   by the array holds their address); a block that declares them gives the
//   stack back at its end, at break and continue, and the function at its
//   return.
// - setjmp saves the stack pointer and the place it returns to; a function
//   that calls it keeps its variables in memory (and, if it can call
//   itself, its return word in its frame), so that a longjmp from a deeper
//   activation finds this one's.
// - Placement: the runtime, every function's block and its code are
//   aligned to words. The translated executor runs code whose words
//   straddle two aligned words 2.5 to 3 times slower (bench_sqcc's
//   kernels, each function shifted by a byte); aligned, the kernels' time
//   follows their instruction counts.
#pragma once

#include <string>

#include "tools/sqcc/ast.h"

struct CodegenOptions {
    bool annotate = false;     // each C line as a comment before its code
    std::string runtime_text;  // guest/libc/runtime.sq, placed at address 0
    // Functions from files under this directory get no line marks (see
    // Function::line_marks), so that debuggers step over library calls.
    std::string library_dir;
    // A relocatable program (sqcc --os): no negated address in the image,
    // as its loader only adds the load address to a word.
    bool relocatable = false;
};

// The whole program's sqasm source. Throws CompileError (for example for a
// missing main).
std::string generate_program(CProgram& program, const CodegenOptions& options);
