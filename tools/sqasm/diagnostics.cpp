#include <cstdio>

#include "tools/sqasm/pass.h"

namespace {

constexpr std::size_t max_errors = 100;

}  // namespace

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

void Pass::error(const std::string& message) {
    if (errors.size() >= max_errors) return;
    std::string where = current ? current->file + ":" + std::to_string(current->line) : "";
    if (!calls.empty()) {
        std::string site = calls.front().file + ":" + std::to_string(calls.front().line);
        errors.push_back(site + ": " + message + " (in macro '" + calls.back().macro + "', " + where + ")");
    } else {
        errors.push_back(where + ": " + message);
    }
}
