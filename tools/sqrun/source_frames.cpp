/*
 * Turns the C activations from c_activations into source frames, each paired with its debug
 * function. It also finds where a variable's value lives for a given frame. owns_block tells
 * whether a function's fixed block of words holds this activation's values. When it does not,
 * block_word looks for them where they were saved. variable_place and visible_variable work on
 * frames made by source_frames.
 */
#include "tools/sqrun/source_frames.h"

#include <algorithm>

std::vector<SourceFrame> source_frames(const Program& program, std::uint64_t pc, std::uint64_t sp,
                                       const WordReader& read) {
    std::vector<SourceFrame> frames;
    // The loop treats earlier activations as the deeper ones.
    for (const CActivation& a : c_activations(program.frames, pc, sp, read)) {
        SourceFrame f{a, program.debug.function_at(a.pc)};
        // Just back from a call that pushed its words, the block still
        // holds the callee's.
        if (frames.empty() && a.saved) f.owns_block = false;
        // In recursion an outer activation does not own the block, because a deeper call of the
        // same function has reused it.
        for (const SourceFrame& deeper : frames)
            if (deeper.activation.function == a.function) f.owns_block = false;
        frames.push_back(f);
    }
    // With no activations there is one frame at pc, its other activation fields left at their
    // defaults.
    if (frames.empty()) frames.push_back({{pc}, program.debug.function_at(pc)});
    return frames;
}

namespace {

// Where a word of the function's block is for this activation.
ValuePlace block_word(const SourceFrame& frame, std::uint64_t address) {
    const CActivation& a = frame.activation;
    // The owner reads the word in place.
    if (frame.owns_block) return {ValuePlace::word, address};
    // A negative word count means the whole block was copied, so a word keeps its offset from
    // block: block 0x1000, address 0x1010, saved_at 0x8000 gives 0x8010.
    if (a.saved && a.saved->words < 0 && a.function && address >= a.function->block && address < a.function->entry)
        return {ValuePlace::word, a.saved_at + (address - a.function->block)};
    if (a.saved && frame.function)
        for (const DebugFunction::Saved& s : frame.function->saved) {
            // The Saved record that applies is the one whose return address is this activation's
            // pc.
            if (s.back != a.pc) continue;
            auto at = std::find(s.words.begin(), s.words.end(), address);
            if (at != s.words.end())
                return {ValuePlace::negated_word, a.saved_at + 8 * static_cast<std::uint64_t>(at - s.words.begin())};
        }
    return {ValuePlace::unavailable};
}

bool word_value(const ValuePlace& place, const WordReader& read, std::uint64_t& value) {
    std::int64_t word;
    if ((place.kind != ValuePlace::word && place.kind != ValuePlace::negated_word) || !read(place.address, word))
        return false;
    // Subtracting from 0 in unsigned undoes the negation, with wrap-around.
    value = place.kind == ValuePlace::word ? static_cast<std::uint64_t>(word) : 0 - static_cast<std::uint64_t>(word);
    return true;
}

}  // namespace

ValuePlace variable_place(const SourceFrame& frame, const DebugVariable& variable, const WordReader& read) {
    switch (variable.place) {
    case DebugPlace::memory: return {ValuePlace::memory, variable.address};
    case DebugPlace::word: return block_word(frame, variable.address);
    case DebugPlace::frame: {
        std::uint64_t base = frame.activation.frame_at;
        // When the function keeps its frame pointer in a block word and the frame owns the block,
        // the base is read from that word; otherwise frame_at is used.
        if (frame.owns_block && frame.function && frame.function->fp_word && !word_value({ValuePlace::word, frame.function->fp_word}, read, base))
            return {ValuePlace::unavailable};
        return {ValuePlace::memory, base + variable.address};
    }
    case DebugPlace::indirect: {
        std::uint64_t at;
        // The block word holds the address of the value.
        if (!word_value(block_word(frame, variable.address), read, at)) return {ValuePlace::unavailable};
        return {ValuePlace::memory, at};
    }
    }
    // Reached for any place value the switch does not handle.
    return {ValuePlace::unavailable};
}

const DebugVariable* visible_variable(const DebugInfo& info, const SourceFrame& frame, std::string_view name) {
    if (frame.function) {
        const DebugLine* line = info.line_at(frame.activation.pc);
        const DebugVariable* best = nullptr;
        for (const DebugVariable& v : frame.function->variables) {
            if (v.name != name) continue;
            // Without a known line, every variable of that name counts as in scope.
            bool in_scope = !line || (line->line >= v.first_line && line->line <= v.last_line);
            // On equal first lines the later one wins, so the innermost declaration is found.
            if (in_scope && (!best || v.first_line >= best->first_line)) best = &v;
        }
        if (best) return best;
    }
    // Falls back to the first global with the name.
    for (const DebugVariable& v : info.globals)
        if (v.name == name) return &v;
    return nullptr;
}
