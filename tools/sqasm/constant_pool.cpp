// Pooled constants: "=expr" stands for the address of a word holding expr.
// Each pool is placed at a .pool directive or at the end of the source;
// an operand finds its word in the table of the pass before.
#include <algorithm>

#include "tools/sqasm/pass.h"

bool Pass::operand(const std::vector<Token>& t, std::size_t& pos, std::int64_t& value) {
    if (pos < t.size() && is_punct(t[pos], "=")) {
        Pooled constant;
        if (!expression(t, ++pos, constant.value)) return false;
        if (options.relocatable && !relocatable(last_relocation)) return false;
        constant.relocation = options.relocatable ? last_relocation : 0;
        if (std::find(pool.begin(), pool.end(), constant) == pool.end()) pool.push_back(constant);
        value = lookup_pool(constant);
        last_relocation = 1;  // the pooled word's address
        return true;
    }
    return expression(t, pos, value);
}

std::string Pass::pool_name(const Pooled& constant) const {
    std::string name = std::to_string(pool_number);
    name.insert(name.begin(), '=');
    name += ":" + std::to_string(constant.value);
    return constant.relocation == 0 ? name : name + ":" + std::to_string(constant.relocation);
}

std::int64_t Pass::lookup_pool(const Pooled& constant) {
    auto before = previous.find(pool_name(constant));
    if (before != previous.end()) return before->second;
    error("constant pool not placed yet");  // only an early pass gets here
    return 0;
}

void Pass::place_pool() {
    for (const Pooled& constant : pool) {
        symbols[pool_name(constant)] = static_cast<std::int64_t>(here);
        if (options.listing) {
            std::string text = std::to_string(constant.value);
            text.insert(text.begin(), '=');  // not "=" + ...: GCC 12 warns wrongly of overlapping copies
            listed.push_back({here, 8, 0, "pool", text});
        }
        emit_word(constant.value, constant.relocation);
    }
    pool.clear();
    ++pool_number;
}
