// Where a C program's code lies, word by word, for the checked runs and the
// profile's call graph: which routine or function owns each word of code,
// and which words are entries.
//
// sqcc lays a program out as the runtime (guest/libc/runtime.sq) from
// address 0, then each C function as its scratch and block words followed
// by its code, then the data. The runtime's words interleave with its code
// and are all owned by its routines, by name: a label with '@' belongs to
// the routine named by the part before it (cc_mul@byte to cc_mul). A C
// function's code runs from its entry up to the next symbol or the next
// function's words (its 4 scratch words lie just below its block).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sqrun/program.h"

// A symbol's routine: the part of its name before '@'.
std::string routine_of(const std::string& symbol);

class CodeMap {
public:
    struct Owner {
        std::string name;
        bool c_function = false;  // a C function (else a routine of the runtime)
        std::uint64_t entry = 0;  // a C function's entry
    };

    // Empty for a program without C functions.
    explicit CodeMap(const Program& program);

    bool empty() const { return owners_.size() <= 1; }
    // 0 outside the code (a function's words, the data); else an index into owners().
    std::uint32_t owner_at(std::uint64_t address) const {
        const std::uint64_t i = address >> 3;
        return i < words_.size() ? words_[i] & ~entry_bit : 0;
    }
    // Whether a routine or C function starts at the address.
    bool is_entry(std::uint64_t address) const {
        const std::uint64_t i = address >> 3;
        return (address & 7) == 0 && i < words_.size() && (words_[i] & entry_bit) != 0;
    }
    const std::vector<Owner>& owners() const { return owners_; }
    // The end of the runtime (the first C function's words).
    std::uint64_t runtime_end() const { return runtime_end_; }
    // Just past the last C function's code.
    std::uint64_t end() const { return words_.size() * 8; }

private:
    static constexpr std::uint32_t entry_bit = 0x80000000u;
    std::vector<Owner> owners_;        // [0]: no owner
    std::vector<std::uint32_t> words_;  // per word from address 0: its owner, with entry_bit at an entry
    std::uint64_t runtime_end_ = 0;
};
