// The profile's call graph of a C program: who calls whom how often, and
// the instructions each function ran including its callees, from a shadow
// call stack per core fed every instruction's PC.
//
// A jump to the place a call on the stack comes back to returns from it
// and from every call above it (longjmp too). Else a jump to an entry
// (code_map.h) is a call: to a C function's from anywhere (from its own
// code only when its return word holds the place after the jump, which
// tells recursion from a loop back to its first instruction), to a runtime
// routine's from a C function (the runtime's jumps among its own routines
// are its internals). The call comes back to the C function's return
// address as its return word holds it then, or for a routine to the place
// after the jump. A jump into a function that is on the stack below the
// top unwinds to it (longjmp to a place that is no return address). A
// jump into the place after a call that is also the entry of a loop (a
// loop tested at the bottom, entered from the top) looks like that call's
// return when the call is active deeper in the same recursion: then the
// instructions are attributed one level out until the next return.
// Instructions including callees count each function once per stack: a
// recursive function's time is its outermost activation's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory_map.h"
#include "tools/sqrun/code_map.h"
#include "tools/sqrun/profile.h"

class CallGraph {
public:
    explicit CallGraph(const CodeMap& code);

    // The core is about to run the instruction at pc.
    void step(int core, std::uint32_t pc) {
        CoreCalls& c = cores_[static_cast<std::size_t>(core)];
        if (pc != c.prev + 24) jumped(c, pc);
        c.prev = pc;
        ++c.executed;
    }
    // Ends the calls still active, at the end of the run.
    void finish();

    // The table: for each function, hottest (including callees) first, the
    // callers with their calls and the instructions run on their behalf,
    // the function itself (its own instructions from counts, those
    // including its callees, its calls), then its callees likewise.
    std::string format(const InstructionCounts& counts) const;

private:
    static constexpr std::uint64_t no_return = ~std::uint64_t{0};
    struct Activation {
        std::uint32_t owner;
        std::uint32_t caller;  // 0 for the first activation on a core
        std::uint64_t back;    // where it returns to, or no_return
        std::uint64_t start;   // the core's instructions before it
    };
    struct CoreCalls {
        std::vector<Activation> stack;
        std::vector<std::uint32_t> active;  // per owner: its activations on the stack
        std::uint64_t prev = ~std::uint64_t{0};
        std::uint64_t executed = 0;
    };
    struct Arc {
        std::uint64_t calls = 0;
        std::uint64_t instructions = 0;  // the callee's, including its callees, for this caller
    };

    void jumped(CoreCalls& c, std::uint32_t pc);
    void push(CoreCalls& c, std::uint32_t owner, std::uint32_t caller, std::uint64_t back);
    void pop(CoreCalls& c);

    const CodeMap& code_;
    std::array<CoreCalls, core_count> cores_;
    std::vector<std::uint32_t> returns_;  // per code word: activations returning there
    std::vector<std::uint64_t> inclusive_;  // per owner
    std::unordered_map<std::uint64_t, Arc> arcs_;  // by caller << 32 | callee
};
