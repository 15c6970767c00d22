/*
 * Builds the profile's call graph from a shadow call stack per core. The header's step calls
 * jumped for any PC that is not 24 bytes past the previous one. jumped classifies the jump as a
 * return, a call or an unwind, and uses push and pop to change the stack. pop credits instructions
 * to inclusive_ and to the caller's arc only when that owner's last activation on the core leaves.
 * finish must run before format so that activations still open are credited; format then joins the
 * arcs with per-owner counts into a text table.
 */
#include "tools/sqrun/call_graph.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/guest_memory.h"

CallGraph::CallGraph(const CodeMap& code)
    : code_(code), returns_(code.end() / 8, 0), inclusive_(code.owners().size(), 0) {
    for (CoreCalls& c : cores_) c.active.assign(code.owners().size(), 0);
}

void CallGraph::push(CoreCalls& c, std::uint32_t owner, std::uint32_t caller, std::uint64_t back) {
    // start records the core's count so that pop can take the difference.
    c.stack.push_back({owner, caller, back, c.executed});
    ++c.active[owner];
    // Counting activations per return word lets jumped skip the stack scan when nothing returns at
    // pc.
    if (back != no_return && back / 8 < returns_.size()) ++returns_[back / 8];
}

void CallGraph::pop(CoreCalls& c) {
    const Activation a = c.stack.back();
    c.stack.pop_back();
    if (a.back != no_return && a.back / 8 < returns_.size()) --returns_[a.back / 8];
    // Only the owner's outermost activation is credited. If f calls f, the inner pop leaves active
    // at 1 and returns, and the outer pop adds the whole span once.
    if (--c.active[a.owner] != 0) return;
    const std::uint64_t ran = c.executed - a.start;
    inclusive_[a.owner] += ran;
    if (a.caller != 0) arcs_[std::uint64_t{a.caller} << 32 | a.owner].instructions += ran;
}

void CallGraph::jumped(CoreCalls& c, std::uint32_t pc) {
    const std::uint32_t owner = code_.owner_at(pc);
    // The first jump on a core pushes a root activation with caller 0 that never returns.
    if (c.stack.empty()) return push(c, owner, 0, no_return);
    if (pc / 8 < returns_.size() && returns_[pc / 8] != 0) {
        // The scan runs from the top down to index 1 and never matches the root. A match at i=2 of
        // 4 pops entries 3 and then 2.
        for (std::size_t i = c.stack.size(); i-- > 1;) {
            if (c.stack[i].back != pc) continue;
            while (c.stack.size() > i) pop(c);
            return;
        }
    }
    // The stack is no longer empty here, so prev holds a real PC rather than its initial all-ones
    // value.
    const auto prev = static_cast<std::uint32_t>(c.prev);
    const std::uint32_t from = code_.owner_at(prev);
    if (code_.is_entry(pc)) {
        const CodeMap::Owner& o = code_.owners()[owner];
        // For a runtime routine, the call comes back to the instruction after the jump.
        std::uint64_t back = prev + 24;
        bool call;
        if (o.c_function) {
            // The return word 8 bytes below the entry is read, negated and masked to get the
            // address.
            back = (0 - static_cast<std::uint64_t>(read_guest_word(static_cast<guest_addr>(o.entry - 8)))) &
                   guest_address_mask;
            call = from != owner || back == prev + 24;
        } else {
            call = code_.owners()[from].c_function;
        }
        if (call) {
            ++arcs_[std::uint64_t{from} << 32 | owner].calls;
            return push(c, owner, from, back);
        }
    }
    // A jump into a function that is active below the top pops down to it. Jumps within the top
    // owner, or into an owner not on the stack, leave the stack unchanged.
    if (owner != c.stack.back().owner && c.active[owner] != 0)
        while (c.stack.back().owner != owner) pop(c);
}

void CallGraph::finish() {
    for (CoreCalls& c : cores_)
        while (!c.stack.empty()) pop(c);
}

std::string CallGraph::format(const InstructionCounts& counts) const {
    const std::size_t n = code_.owners().size();
    std::vector<std::uint64_t> self(n, 0), called(n, 0), recursive(n, 0);
    std::uint64_t total = 0;
    // Self counts come from the exact per-PC counts, summed per owner.
    counts.for_each([&](guest_addr pc, std::uint64_t k) {
        self[code_.owner_at(pc)] += k;
        total += k;
    });
    std::vector<std::vector<std::pair<std::uint32_t, Arc>>> callers(n), callees(n);
    for (const auto& [key, arc] : arcs_) {
        const auto caller = static_cast<std::uint32_t>(key >> 32), callee = static_cast<std::uint32_t>(key);
        (caller == callee ? recursive : called)[callee] += arc.calls;
        callers[callee].push_back({caller, arc});
        callees[caller].push_back({callee, arc});
    }
    // inclusive_ can fall below self when the owner's code ran outside any activation of it, so
    // the larger value is used.
    auto including = [&](std::uint32_t o) { return std::max(inclusive_[o], self[o]); };
    std::vector<std::uint32_t> rows;
    // Owner 0 (no owner) never gets a row.
    for (std::uint32_t o = 1; o < n; ++o)
        if (self[o] != 0 || inclusive_[o] != 0 || called[o] + recursive[o] != 0) rows.push_back(o);
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        return including(a) != including(b) ? including(a) > including(b) : code_.owners()[a].name < code_.owners()[b].name;
    });
    std::vector<std::size_t> index(n, 0);
    // Indexes start at 1; owners without a row keep 0.
    for (std::size_t i = 0; i < rows.size(); ++i) index[rows[i]] = i + 1;
    auto bracketed = [&](std::uint32_t o) {
        std::string text = "[";
        text += std::to_string(index[o]);
        return text += "]";
    };
    auto named = [&](std::uint32_t o) { return code_.owners()[o].name + " " + bracketed(o); };

    std::string text =
        "\nCall graph (exact instruction counts, all cores): each function with its callers above it and its\n"
        "callees below; for those, the calls along the arc (of all the callee's calls) and the instructions\n"
        "the callee ran for them, including its callees (a recursive function's counted once per stack).\n";
    char line[200];
    std::snprintf(line, sizeof line, "%-7s %7s %16s %16s %13s  %s\n", "index", "%", "self", "total", "called", "name");
    text += line;
    for (std::uint32_t o : rows) {
        auto arcs = [&](std::vector<std::pair<std::uint32_t, Arc>> list, bool above) {
            std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
                return a.second.instructions != b.second.instructions ? a.second.instructions > b.second.instructions
                                                                      : index[a.first] < index[b.first];
            });
            for (const auto& [other, arc] : list) {
                const std::uint32_t callee = above ? o : other;
                std::string calls = std::to_string(arc.calls);
                // A caller line shows its calls out of all the callee's non-recursive calls, for
                // example 3/10.
                if (other != o) calls += '/' + std::to_string(called[callee]);
                // A recursive call's instructions are its caller's own activation's.
                std::string ran = other == o ? "" : std::to_string(arc.instructions);
                std::snprintf(line, sizeof line, "%-7s %7s %16s %16s %13s      ", "", "", "", ran.c_str(),
                              calls.c_str());
                text += line + named(other) + "\n";
            }
        };
        arcs(callers[o], true);
        std::string calls = std::to_string(called[o]);
        if (recursive[o] != 0) calls += '+' + std::to_string(recursive[o]);
        // The percentage is the owner's including count over all counted instructions, and 0 when
        // nothing was counted.
        std::snprintf(line, sizeof line, "%-7s %7.2f %16" PRIu64 " %16" PRIu64 " %13s  ", bracketed(o).c_str(),
                      total ? 100.0 * static_cast<double>(including(o)) / static_cast<double>(total) : 0.0, self[o],
                      including(o), calls.c_str());
        text += line + named(o) + "\n";
        arcs(callees[o], false);
        text += "-----------------------------------------------\n";
    }
    return text;
}
