#include "tools/sqrun/c_frames.h"

#include <algorithm>

namespace {

// The most frames a backtrace follows (recursion may go deeper).
constexpr std::size_t max_frames = 100000;

// The function whose code holds pc: the last entry at or below it, unless
// pc lies in the next function's block.
const CFunctionFrame* function_at(const std::vector<CFunctionFrame>& frames, std::uint64_t pc) {
    auto after = std::upper_bound(frames.begin(), frames.end(), pc,
                                  [](std::uint64_t a, const CFunctionFrame& f) { return a < f.entry; });
    if (after == frames.begin()) return nullptr;
    if (after != frames.end() && pc >= after->block) return nullptr;
    return &*std::prev(after);
}

}  // namespace

std::vector<CActivation> c_activations(const std::vector<CFunctionFrame>& frames, std::uint64_t pc, std::uint64_t sp,
                                       const std::function<bool(std::uint64_t, std::int64_t&)>& read) {
    std::vector<CActivation> chain;
    const CFunctionFrame* f = function_at(frames, pc);
    // The stack above sp, innermost first: each function's frame (once its
    // entry has run), and below the frame of a caller whose call saved its
    // block, that block.
    std::uint64_t cursor = sp;
    bool innermost = true;
    while (f && chain.size() < max_frames) {
        CActivation a{pc, f};
        // A call's pushed words are its caller's until they are popped, which
        // starts just after the place it returns to.
        for (const CSavingCall& call : f->saving_calls)
            if (call.back == pc) a.saved = &call;
        a.saved_at = a.frame_at = cursor;
        chain.push_back(a);
        std::int64_t return_word;
        if (!a.saved) {
            if (!read(f->entry - 8, return_word)) break;
        } else if (a.saved->words < 0) {  // the whole block, as it is
            std::uint64_t block_bytes = f->entry - f->block;
            if (!read(cursor + block_bytes - 8, return_word)) break;
            cursor += block_bytes;
        } else {  // some words, negated; without the return word the chain ends here
            std::int64_t pushed;
            if (a.saved->return_index < 0 ||
                !read(cursor + 8 * static_cast<std::uint64_t>(a.saved->return_index), pushed))
                break;
            return_word = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(pushed));
            cursor += 8 * static_cast<std::uint64_t>(a.saved->words);
        }
        chain.back().frame_at = cursor;
        if (!innermost || pc != f->entry) cursor += f->frame_bytes;
        innermost = false;
        pc = 0 - static_cast<std::uint64_t>(return_word);
        f = function_at(frames, pc);
    }
    return chain;
}

std::vector<std::uint64_t> c_call_chain(const std::vector<CFunctionFrame>& frames, std::uint64_t pc,
                                        std::uint64_t sp,
                                        const std::function<bool(std::uint64_t, std::int64_t&)>& read) {
    std::vector<std::uint64_t> chain;
    for (const CActivation& a : c_activations(frames, pc, sp, read)) chain.push_back(a.pc);
    return chain;
}
