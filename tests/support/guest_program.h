// A small builder of SUBLEQ guest programs: instructions and data words laid
// out from an origin, labels with forward references, and a few common
// macros. Used by the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct GuestProgram {
    // An operand: a label (with an offset) or a plain value.
    struct Ref {
        int label = -1;
        std::int64_t value = 0;
    };

    std::map<std::uint64_t, std::uint8_t> bytes;  // sparse image
    std::uint64_t here = 0;
    std::vector<std::int64_t> label_addresses;  // -1 while unbound
    struct Fixup {
        std::uint64_t at;
        Ref ref;
    };
    std::vector<Fixup> fixups;
    std::map<std::int64_t, Ref> constants;  // pooled data words by value
    Ref zero_word = constant(0);

    static Ref at(std::int64_t address) { return Ref{-1, address}; }

    Ref label() {
        label_addresses.push_back(-1);
        return Ref{static_cast<int>(label_addresses.size() - 1), 0};
    }
    Ref bind(Ref l) {
        label_addresses.at(l.label) = static_cast<std::int64_t>(here);
        return l;
    }
    Ref bound() { return bind(label()); }  // a new label at the current address
    static Ref offset(Ref r, std::int64_t delta) { return Ref{r.label, r.value + delta}; }

    void org(std::uint64_t address) { here = address; }

    void raw_word(std::uint64_t at_address, std::uint64_t v) {
        for (int i = 7; i >= 0; --i, v >>= 8) bytes[at_address + i] = static_cast<std::uint8_t>(v);
    }
    void word(Ref v) {
        if (v.label >= 0) fixups.push_back({here, v});
        raw_word(here, static_cast<std::uint64_t>(v.value));
        here += 8;
    }
    void word(std::int64_t v) { word(at(v)); }

    // subleq a, b, c: word(b) -= word(a); branch to c if the result <= 0.
    // Without c, both outcomes continue with the next instruction.
    void subleq(Ref a, Ref b, Ref c) {
        word(a);
        word(b);
        word(c);
    }
    void subleq(Ref a, Ref b) { subleq(a, b, at(static_cast<std::int64_t>(here) + 24)); }

    // A data word holding v, placed by finish().
    Ref constant(std::int64_t v) {
        auto found = constants.find(v);
        if (found != constants.end()) return found->second;
        Ref l = label();
        constants.emplace(v, l);
        return l;
    }

    void clear(Ref x) { subleq(x, x); }
    void jump(Ref target) { subleq(zero_word, zero_word, target); }
    // x = v (x is cleared first, then v is added as 0 - (-v)).
    void set(Ref x, std::int64_t v) {
        clear(x);
        subleq(constant(-v), x);
    }
    // b += a, through a scratch word that ends zero.
    void add(Ref a, Ref b, Ref scratch) {
        subleq(a, scratch);
        subleq(scratch, b);
        clear(scratch);
    }
    // to = from, through a scratch word that ends zero.
    void copy(Ref from, Ref to, Ref scratch) {
        clear(to);
        add(from, to, scratch);
    }
    // A loop at the current address that spins for ever.
    void halt() {
        Ref self = bound();
        jump(self);
    }

    // Places the constant pool at the current address and resolves labels.
    void finish() {
        for (auto& [value, l] : constants) {
            if (label_addresses.at(l.label) >= 0) continue;
            bind(l);
            word(value);
        }
        for (const Fixup& f : fixups) {
            std::int64_t base = label_addresses.at(f.ref.label);
            if (base < 0) throw std::logic_error("unbound label");
            raw_word(f.at, static_cast<std::uint64_t>(base + f.ref.value));
        }
        fixups.clear();
    }

    std::uint64_t address(Ref r) const {
        return static_cast<std::uint64_t>((r.label >= 0 ? label_addresses.at(r.label) : 0) + r.value);
    }

    // The image from address 0 up to the last byte laid out.
    std::vector<std::uint8_t> image() const {
        std::vector<std::uint8_t> out(bytes.empty() ? 0 : bytes.rbegin()->first + 1);
        for (auto& [address, b] : bytes) out[address] = b;
        return out;
    }

    // Copies the program into guest memory at its addresses.
    void load_into(std::uint8_t* memory) const {
        for (auto& [address, b] : bytes) memory[address] = b;
    }
};
