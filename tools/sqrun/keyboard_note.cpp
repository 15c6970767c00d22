#include "tools/sqrun/keyboard_note.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/guest_memory.h"
#include "core/memory_map.h"

namespace {

// Every this many calls one look, of this many instructions: a polling loop
// is caught at the first look, and the cost stays far below a burst's.
constexpr int calls_per_look = 256;
constexpr int steps_per_look = 128;

int calls = 0;
int next_core = 1;
bool said = false;

// Guest words as the instructions followed so far left them: the words
// they wrote, over guest memory.
class WordsAhead {
public:
    std::uint64_t word(guest_addr at) const {
        for (const auto& [address, value] : written_)
            if (address == at) return value;
        return static_cast<std::uint64_t>(read_guest_word(at));
    }
    void write(guest_addr at, std::uint64_t value) {
        for (auto& [address, old] : written_)
            if (address == at) {
                old = value;
                return;
            }
        written_.emplace_back(at, value);
    }

private:
    std::vector<std::pair<guest_addr, std::uint64_t>> written_;
};

guest_addr operand(const WordsAhead& words, guest_addr at) {
    return static_cast<guest_addr>(words.word(at)) & guest_address_mask;
}

bool overlaps_key_register(guest_addr a) { return a + 8 > key_register_word && a < key_register_word + 8; }

}  // namespace

bool reads_key_register_soon(std::uint64_t pc, int steps) {
    WordsAhead words;
    for (int step = 0; step < steps; ++step) {
        auto at = static_cast<guest_addr>(pc) & guest_address_mask;
        if (at > guest_memory_size - 24) return false;  // runs into the slack: not worth following
        guest_addr a = operand(words, at), b = operand(words, at + 8);
        if (overlaps_key_register(a) && a != b) return true;
        std::uint64_t result = words.word(b) - words.word(a);
        std::uint64_t target = words.word(at + 16);
        words.write(b, result);
        pc = static_cast<std::int64_t>(result) > 0 ? pc + 24 : target;
    }
    return false;
}

void watch_keyboard_reads() {
    if (said || ++calls < calls_per_look) return;
    calls = 0;
    bool reads = reads_key_register_soon(static_cast<std::uint64_t>(load_shared_word(core_pc_word(0))), steps_per_look);
    // One of the other cores in turn, when it runs.
    if (load_shared_word(core_state_word(next_core)) == core_state_run)
        reads = reads || reads_key_register_soon(static_cast<std::uint64_t>(load_shared_word(core_pc_word(next_core))),
                                                 steps_per_look);
    next_core = next_core % (core_count - 1) + 1;
    if (!reads) return;
    said = true;
    std::fputs("sqrun: the program reads the keyboard, but none is attached (--window gives one)\n", stderr);
}
