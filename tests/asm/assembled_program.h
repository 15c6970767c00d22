// A source assembled for a test: its image and its symbols, looked up by
// name (an unknown name fails the test). Assembly errors fail the test too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/sqasm/assembler.h"

class AssembledProgram {
public:
    explicit AssembledProgram(const std::string& source) {
        Assembly assembly = assemble_source(source, "program.sq");
        for (const std::string& e : assembly.errors) ADD_FAILURE() << e;
        image_ = assembly.image;
        for (const AssembledSymbol& s : assembly.symbols) symbols_[s.name] = s.value;
    }

    std::uint64_t at(const std::string& name) const {
        auto found = symbols_.find(name);
        if (found == symbols_.end()) ADD_FAILURE() << "no symbol " << name;
        return found == symbols_.end() ? 0 : static_cast<std::uint64_t>(found->second);
    }

    const std::vector<std::uint8_t>& image() const { return image_; }

protected:
    std::vector<std::uint8_t> image_;
    std::map<std::string, std::int64_t> symbols_;
};
