// sqrun --check: the stores and jumps that no correct program makes, seen
// after each instruction on the debug machine.
//
// Every SUBLEQ instruction writes its B operand's word, and sqcc's code
// writes its own instructions (pointers are dereferenced and calls return
// through patched operands), so "code" cannot simply be read-only. What
// the generated code patches is always an operand of its own function
// (a routine of the runtime patches its own routine), so the rules are:
// - a store into the first 4 KiB is through a null pointer (as is one
//   whose word wraps past the end of memory, a byte or narrow store at a
//   small address), unless a routine of the runtime there patches itself;
// - a store into a C function's code by an instruction of another is a
//   store into code (the runtime's own code, its words interleaved with
//   it, is only covered by the first rule);
// - a store above the heap the C library handed out (its heap_top, plus
//   the size word malloc writes there first) and below the heap's limit,
//   or between the device registers and the console words (memory that no
//   part of the system gives a program), is outside the program's memory;
// - a next PC outside the runtime and the C functions' code (in a
//   function's words, the data, or anywhere else) is a jump outside the
//   code.
// The stack, the glyph tables, the arguments' area, the framebuffer and
// the device registers count as the program's. A program without C
// functions (assembly) is only checked for stores outside its memory.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory_map.h"
#include "tools/sqrun/code_map.h"
#include "tools/sqrun/program.h"

enum class CheckKind { none, store_into_code, null_store, store_outside, jump_outside };

struct CheckFault {
    CheckKind kind = CheckKind::none;
    std::uint64_t address = 0;  // the word stored into (its last byte for a wrapped one), or the jump's target
    std::uint64_t pc = 0;       // the instruction
    int core = 0;
};

class MemoryCheck {
public:
    explicit MemoryCheck(const Program& program);

    // After the instruction at pc wrote the word at b and left next as its
    // core's next PC; what it did wrong, or none.
    CheckKind check(std::uint64_t pc, std::uint32_t b, std::uint64_t next, std::uint64_t& address) const {
        if (b >= device_register_area_end && b < console_present_word) {
            address = b;
            return CheckKind::store_outside;
        }
        if (code_.empty()) return CheckKind::none;
        if (b > guest_memory_size - 8 || b < null_page) {
            if (b < null_page && b + 7 < code_.runtime_end() && code_.owner_at(b) == code_.owner_at(pc) &&
                code_.owner_at(b + 7) == code_.owner_at(pc))
                return check_jump(next, address);
            address = b < null_page ? b : (b + 7) & guest_address_mask;
            return CheckKind::null_store;
        }
        if (b < code_.end() && (into_code(pc, b) || into_code(pc, b + 7))) {
            address = b;
            return CheckKind::store_into_code;
        }
        if (b >= heap_start_ && b < heap_limit && heap_top_word_ != 0 && b >= heap_end()) {
            address = b;
            return CheckKind::store_outside;
        }
        return check_jump(next, address);
    }

private:
    static constexpr std::uint32_t null_page = 4096;
    // The C library's heap ends where the text console's glyph tables start.
    static constexpr std::uint64_t heap_limit = 0x0DE00000;

    bool into_code(std::uint64_t pc, std::uint64_t at) const {
        const std::uint32_t owner = code_.owner_at(at);
        return owner != 0 && code_.owners()[owner].c_function && code_.owner_at(pc) != owner;
    }
    CheckKind check_jump(std::uint64_t next, std::uint64_t& address) const {
        next &= guest_address_mask;
        if (code_.owner_at(next) != 0) return CheckKind::none;
        address = next;
        return CheckKind::jump_outside;
    }
    std::uint64_t heap_end() const;

    CodeMap code_;
    std::uint64_t heap_start_ = 0;     // __sq_heap: the end of the image
    std::uint64_t heap_top_word_ = 0;  // the C library's heap_top; 0 when not known
};

// The report of a fault: "sqrun: store into code at 0x0 by main+120 (queens.c:33)"
// then the C backtrace at the instruction, a line each.
std::string check_report(const Program& program, const CheckFault& fault);
