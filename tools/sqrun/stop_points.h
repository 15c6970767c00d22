// Breakpoints and watchpoints, numbered together from 1 as they are set.
// The executor's checks go through a small bit filter first, so a run with
// a hundred of them costs about what a run with one does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/guest_memory.h"

struct StopPoint {
    int number;
    bool watch;            // a watchpoint (else a breakpoint)
    guest_addr address;    // the instruction, or the watched word
    std::string what;      // how the user named it
    std::int64_t value;    // a watched word's last value seen
    std::uint64_t hits;
    std::string condition = {};   // a breakpoint's C condition ("" for none)
    bool temporary = false;       // deleted when first hit
    std::uint64_t ignore = 0;     // hits still to pass over (continue N)
    std::string expression = {};  // a C watchpoint's expression
    std::string shown = {};       // and its value as last printed
};

class StopPoints {
public:
    int add_break(guest_addr address, const std::string& what);
    int add_watch(guest_addr address, const std::string& what, std::int64_t value);
    bool remove(int number);  // false when there is none of that number
    StopPoint* find(int number);
    void clear();

    const std::vector<StopPoint>& all() const { return points_; }
    std::vector<StopPoint>& all() { return points_; }
    bool any_break() const { return breaks_ > 0; }
    bool any_watch() const { return watches_ > 0; }

    // The breakpoint at the instruction address, or nullptr.
    StopPoint* break_at(std::uint32_t address) {
        return may_hold(break_filter_, address) ? find_break(address) : nullptr;
    }
    // Whether a store of a word at b may overlap a watched word.
    bool may_touch_watch(std::uint32_t b) const { return may_hold(watch_filter_, b); }

private:
    static constexpr int filter_bits = 1 << 16;
    using Filter = std::array<std::uint64_t, filter_bits / 64>;
    static std::uint32_t bit_of(std::uint32_t address) { return (address >> 3) & (filter_bits - 1); }
    static bool may_hold(const Filter& f, std::uint32_t address) {
        std::uint32_t bit = bit_of(address);
        return (f[bit >> 6] >> (bit & 63)) & 1;
    }
    static void mark(Filter& f, std::uint32_t address) {
        std::uint32_t bit = bit_of(address);
        f[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    StopPoint* find_break(std::uint32_t address);
    void rebuild_filters();

    std::vector<StopPoint> points_;
    int next_number_ = 1;
    int breaks_ = 0, watches_ = 0;
    Filter break_filter_{}, watch_filter_{};
};
