// Saving block words around recursive calls, and writing the code as
// text.
#include "tools/sqcc/generator.h"

#include <algorithm>

namespace sqcc_codegen {

// Replaces each "@save SITE" / "@restore SITE" pair around a call by
// code that pushes the block words live after the call and pops them
// back: liveness over the function's own instructions, where every read
// of a block word names it (locals whose address is taken live in
// memory, not in the block).
std::vector<Insn> Generator::expand_saves(std::vector<Insn> code, const std::vector<std::string>& words) {
    bool any = false;
    for (const Insn& i : code) any = any || i.kind == Insn::Save;
    if (!any) return code;
    std::map<std::string, std::size_t> word_index, label_line;
    for (std::size_t k = 0; k < words.size(); ++k) word_index[words[k]] = k;
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i].kind == Insn::Label) label_line[code[i].a] = i;
    // Per line: the block words it reads and writes, and where it goes.
    struct Line {
        std::vector<std::size_t> uses, defs, next;
    };
    std::vector<Line> flow(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) {
        Line& l = flow[i];
        const Insn& in = code[i];
        bool falls = true;
        if (in.kind == Insn::Subleq) {
            auto a = word_index.find(in.a), b = word_index.find(in.b);
            if (in.a == in.b) {
                if (b != word_index.end()) l.defs.push_back(b->second);  // cleared: its old value unread
            } else {
                if (a != word_index.end()) l.uses.push_back(a->second);
                if (b != word_index.end()) l.uses.push_back(b->second);
            }
            // A jump out of the function (a call) comes back to the next line.
            if (!in.c.empty())
                if (auto t = label_line.find(in.c); t != label_line.end()) {
                    l.next.push_back(t->second);
                    falls = in.a != in.b;
                }
        }
        if (falls && i + 1 < code.size()) l.next.push_back(i + 1);
    }
    // A save reads the words it saves: their values there are the ones
    // used after the call. So the sets grow until they settle.
    std::map<std::string, std::vector<std::size_t>> saved;
    std::vector<std::vector<bool>> live(code.size(), std::vector<bool>(words.size()));
    for (bool grew = true; grew;) {
        for (std::size_t i = 0; i < code.size(); ++i)
            if (code[i].kind == Insn::Save) flow[i].uses = saved[code[i].a];
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = code.size(); i-- > 0;) {
                std::vector<bool> in(words.size());
                for (std::size_t n : flow[i].next)
                    for (std::size_t k = 0; k < words.size(); ++k)
                        if (live[n][k]) in[k] = true;
                for (std::size_t k : flow[i].defs) in[k] = false;
                for (std::size_t k : flow[i].uses) in[k] = true;
                if (in != live[i]) {
                    live[i] = std::move(in);
                    changed = true;
                }
            }
        }
        grew = false;
        for (std::size_t i = 0; i < code.size(); ++i)
            if (code[i].kind == Insn::Restore) {
                std::vector<std::size_t> now;
                for (std::size_t k = 0; k < words.size(); ++k)
                    if (live[i][k]) now.push_back(k);
                std::vector<std::size_t>& before = saved[code[i].a];
                if (now != before) before = now, grew = true;
            }
    }
    // Where each call's pushed words hold the return word (the block's
    // last), for debuggers.
    for (const auto& [site, indices] : saved) {
        auto at = std::find(indices.begin(), indices.end(), words.size() - 1);
        fn_->saving_calls.push_back({save_backs_.at(site), static_cast<std::int64_t>(indices.size()),
                                     at == indices.end() ? -1 : static_cast<std::int64_t>(at - indices.begin()),
                                     names_of(indices, words)});
    }
    std::vector<Insn> kept;
    kept.swap(code_);
    for (const Insn& in : code) {
        if (in.kind == Insn::Save)
            push_words(in.a, names_of(saved[in.a], words));
        else if (in.kind == Insn::Restore)
            pop_words(in.a, names_of(saved[in.a], words));
        else
            code_.push_back(in);
    }
    std::vector<Insn> result;
    result.swap(code_);
    code_.swap(kept);
    return result;
}

std::vector<std::string> Generator::names_of(const std::vector<std::size_t>& indices,
                                         const std::vector<std::string>& words) {
    std::vector<std::string> names;
    for (std::size_t k : indices) names.push_back(words[k]);
    return names;
}

// The instructions of a save site address the stack at base + 8i; all
// of them move with the stack by the distance of their first operand
// from std_sp. (Recursion runs the same site at other depths, so each
// use moves them.)
void Generator::rebase(const std::vector<std::string>& operands) {
    sub(operands[0], S);
    sub(S, U);
    clear(S);
    sub("std_sp", U);
    for (const std::string& o : operands) sub(U, o);
    clear(U);
}

// Pushes the words (each negated in its slot).
void Generator::push_words(const std::string& site, const std::vector<std::string>& words) {
    if (words.empty()) return;
    std::int64_t n = static_cast<std::int64_t>(words.size());
    sub(constant(8 * n), "std_sp");
    std::vector<std::string> operands;
    for (std::int64_t i = 0; i < n; ++i) {
        std::string k = std::to_string(i);
        operands.insert(operands.end(), {site + "c" + k, site + "c" + k + " + 8", site + "w" + k + " + 8"});
    }
    rebase(operands);
    for (std::int64_t i = 0; i < n; ++i) {
        std::string k = std::to_string(i), slot = std::to_string(8 * i);
        label(site + "c" + k);
        sub(slot, slot);
        label(site + "w" + k);
        sub(words[static_cast<std::size_t>(i)], slot);
    }
}

// Pops them back.
void Generator::pop_words(const std::string& site, const std::vector<std::string>& words) {
    if (words.empty()) return;
    std::int64_t n = static_cast<std::int64_t>(words.size());
    std::vector<std::string> operands;
    for (std::int64_t i = 0; i < n; ++i) operands.push_back(site + "r" + std::to_string(i));
    rebase(operands);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::string& w = words[static_cast<std::size_t>(i)];
        clear(w);
        label(site + "r" + std::to_string(i));
        sub(std::to_string(8 * i), w);
    }
    sub(negated(8 * n), "std_sp");
}

namespace {

// Whether the instruction at i jumps to one of the labels right after it.
bool jumps_to_next(const std::vector<Insn>& code, std::size_t i) {
    if (code[i].c.empty()) return false;
    for (std::size_t k = i + 1; k < code.size() && (code[k].kind == Insn::Label || code[k].kind == Insn::Comment); ++k)
        if (code[k].kind == Insn::Label && code[k].a == code[i].c) return true;
    return false;
}

}  // namespace

// The code as text, without jumps to the very next line.
std::string Generator::text_of(const std::vector<Insn>& code) {
    std::string text;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const Insn& in = code[i];
        switch (in.kind) {
        case Insn::Subleq:
            if (in.a == Z && in.b == Z && jumps_to_next(code, i)) break;
            text += "    subleq " + in.a + ", " + in.b;
            if (!in.c.empty()) text += ", " + in.c;
            text += "\n";
            break;
        case Insn::Label: text += in.a + ":\n"; break;
        case Insn::Comment: text += "; " + in.a + "\n"; break;
        case Insn::Save:
        case Insn::Restore: throw CompileError({}, "internal error: a save site left unexpanded");
        }
    }
    return text;
}

}  // namespace sqcc_codegen
