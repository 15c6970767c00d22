// Pooled constants: "=expr" stands for the address of a word holding expr.
// Each pool is placed at a .pool directive or at the end of the source;
// an operand finds its word in the table of the pass before.
#include <algorithm>

#include "tools/sqasm/pass.h"

bool Pass::operand(const std::vector<Token>& t, std::size_t& pos, std::int64_t& value) {
    if (pos < t.size() && is_punct(t[pos], "=")) {
        std::int64_t constant;
        if (!expression(t, ++pos, constant)) return false;
        if (std::find(pool.begin(), pool.end(), constant) == pool.end()) pool.push_back(constant);
        value = lookup_pool(constant);
        return true;
    }
    return expression(t, pos, value);
}

std::string Pass::pool_name(std::int64_t constant) const {
    std::string name = std::to_string(pool_number);
    name.insert(name.begin(), '=');
    return name + ":" + std::to_string(constant);
}

std::int64_t Pass::lookup_pool(std::int64_t constant) {
    auto before = previous.find(pool_name(constant));
    if (before != previous.end()) return before->second;
    error("constant pool not placed yet");  // only an early pass gets here
    return 0;
}

void Pass::place_pool() {
    for (std::int64_t constant : pool) {
        symbols[pool_name(constant)] = static_cast<std::int64_t>(here);
        if (options.listing) {
            std::string text = std::to_string(constant);
            text.insert(text.begin(), '=');  // not "=" + ...: GCC 12 warns wrongly of overlapping copies
            listed.push_back({here, 8, 0, "pool", text});
        }
        emit_word(constant);
    }
    pool.clear();
    ++pool_number;
}
