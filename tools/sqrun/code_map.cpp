#include "tools/sqrun/code_map.h"

#include <algorithm>
#include <map>

std::string routine_of(const std::string& symbol) { return symbol.substr(0, symbol.find('@')); }

CodeMap::CodeMap(const Program& program) : owners_(1) {
    const std::vector<CFunctionFrame>& frames = program.frames;
    const SymbolTable& symbols = program.symbols;
    if (frames.empty()) return;
    // The scratch words below the first function's block end the runtime.
    runtime_end_ = frames.front().block - 32;
    auto next_symbol_after = [&](std::uint64_t address) {
        auto after = std::upper_bound(symbols.begin(), symbols.end(), address,
                                      [](std::uint64_t a, const GuestSymbol& s) { return a < s.value; });
        return after == symbols.end() ? program.image.size() : after->value;
    };
    // A function's code ends at the next one's words; the last one's at
    // the first symbol after it (the data's).
    auto code_end = [&](std::size_t i) {
        return i + 1 < frames.size() ? frames[i + 1].block - 32 : next_symbol_after(frames[i].entry);
    };
    words_.assign(code_end(frames.size() - 1) / 8, 0);

    // The runtime's words, each routine's from its first label on. Labels
    // are word-aligned (other values are constants); of several symbols on
    // one value the first names it, as in the profile.
    std::vector<const GuestSymbol*> labels;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const GuestSymbol& s = symbols[i];
        if (s.value < runtime_end_ && (s.value & 7) == 0 && (i == 0 || symbols[i - 1].value != s.value))
            labels.push_back(&s);
    }
    std::map<std::string, std::uint32_t> routines;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const GuestSymbol& s = *labels[i];
        std::string name = routine_of(s.name);
        auto [it, added] = routines.try_emplace(name, static_cast<std::uint32_t>(owners_.size()));
        if (added) owners_.push_back({name, false, 0});
        const std::uint64_t to = i + 1 < labels.size() ? labels[i + 1]->value : runtime_end_;
        for (std::uint64_t w = s.value / 8; w < to / 8; ++w) words_[w] = it->second;
        if (name == s.name) words_[s.value / 8] |= entry_bit;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const CFunctionFrame& f = frames[i];
        const auto id = static_cast<std::uint32_t>(owners_.size());
        owners_.push_back({routine_of(describe_address(symbols, f.entry)), true, f.entry});
        for (std::uint64_t w = f.entry / 8; w < code_end(i) / 8; ++w) words_[w] = id;
        words_[f.entry / 8] |= entry_bit;
    }
}
