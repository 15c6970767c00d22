/*
 * Keeps the stop points in a vector, and after every change rebuilds two 65536-bit filters and the
 * break and watch counts, so break_at and may_touch_watch settle most misses with one bit test.
 * Numbers come from next_number_, which only grows (clear does not reset it), so a removed number
 * is not handed out again.
 */
#include "tools/sqrun/stop_points.h"

#include <algorithm>

int StopPoints::add_break(guest_addr address, const std::string& what) {
    points_.push_back(StopPoint{next_number_, false, address, what, 0, 0, {}, false, 0, {}, {}});
    rebuild_filters();
    // Returns the number just given, then advances the counter.
    return next_number_++;
}

int StopPoints::add_watch(guest_addr address, const std::string& what, std::int64_t value) {
    points_.push_back(StopPoint{next_number_, true, address, what, value, 0, {}, false, 0, {}, {}});
    rebuild_filters();
    return next_number_++;
}

StopPoint* StopPoints::find(int number) {
    auto at = std::find_if(points_.begin(), points_.end(), [&](const StopPoint& p) { return p.number == number; });
    return at == points_.end() ? nullptr : &*at;
}

bool StopPoints::remove(int number) {
    auto at = std::find_if(points_.begin(), points_.end(), [&](const StopPoint& p) { return p.number == number; });
    if (at == points_.end()) return false;
    points_.erase(at);
    rebuild_filters();
    return true;
}

void StopPoints::clear() {
    points_.clear();
    rebuild_filters();
}

// A linear scan, reached only once the filter bit is set; bit_of keeps address bits 3 to 18, so
// addresses 0x80000 apart (0x100 and 0x80100) share a bit and are told apart here.
StopPoint* StopPoints::find_break(std::uint32_t address) {
    for (StopPoint& p : points_)
        if (!p.watch && p.address == address) return &p;
    return nullptr;
}

void StopPoints::rebuild_filters() {
    break_filter_ = {};
    watch_filter_ = {};
    breaks_ = watches_ = 0;
    for (const StopPoint& p : points_) {
        if (p.watch) {
            ++watches_;
            // A store at b overlaps the word at w when w - 8 < b < w + 8.
            std::uint32_t low = p.address >= 7 ? p.address - 7 : 0;
            // For w = 0x104 the loop marks the 8-byte buckets of 0xFD and 0x105, and the mark
            // below adds the bucket of 0x10B; for an aligned w = 0x100 that last mark repeats the
            // bucket of 0x101.
            for (std::uint32_t b = low; b <= p.address + 7; b += 8) mark(watch_filter_, b);
            mark(watch_filter_, p.address + 7);
        } else {
            ++breaks_;
            mark(break_filter_, p.address);
        }
    }
}
