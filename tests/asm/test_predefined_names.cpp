// The assembler's predefined names against core/memory_map.h: every name the
// header declares is predefined, with the header's own value.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/memory_map.h"
#include "tools/sqasm/assembler.h"
#include "tools/sqasm/predefined.h"

namespace {

std::set<std::string> names_declared_in_memory_map() {
    std::ifstream in(MEMORY_MAP_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    std::set<std::string> names;
    std::regex declaration(R"(inline\s+constexpr\s+[\w:]+\s+(\w+))");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), declaration); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(PredefinedNames, CoverEveryNameOfTheMemoryMap) {
    std::set<std::string> declared = names_declared_in_memory_map();
    ASSERT_GT(declared.size(), 40u);
    std::set<std::string> predefined;
    for (const PredefinedValue& v : predefined_values()) predefined.insert(v.name);
    for (const PredefinedFunction& f : predefined_functions()) predefined.insert(f.name);
    EXPECT_EQ(predefined, declared);
}

std::int64_t assembled(const std::string& expression) {
    Assembly a = assemble_source(".word " + expression);
    EXPECT_TRUE(a.ok) << expression;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8 && i < a.image.size(); ++i) v = (v << 8) | a.image[i];
    return static_cast<std::int64_t>(v);
}

TEST(PredefinedNames, AssembleToTheMemoryMapsValues) {
    for (const PredefinedValue& v : predefined_values()) EXPECT_EQ(assembled(v.name), v.value) << v.name;
    for (int d = 0; d < 2; ++d) {
        std::string n = std::to_string(d);
        EXPECT_EQ(assembled("disk_block_address(" + n + ")"), disk_block_address[d]);
        EXPECT_EQ(assembled("disk_data_word(" + n + ")"), disk_data_word(d));
        EXPECT_EQ(assembled("disk_position_word(" + n + ")"), disk_position_word(d));
        EXPECT_EQ(assembled("disk_command_word(" + n + ")"), disk_command_word(d));
    }
    for (int k = 0; k < core_count; ++k) {
        EXPECT_EQ(assembled("core_state_word(" + std::to_string(k) + ")"), core_state_word(k));
        EXPECT_EQ(assembled("core_pc_word(" + std::to_string(k) + ")"), core_pc_word(k));
    }
    for (guest_addr p : {download_packet_address, upload_packet_address}) {
        std::string n = std::to_string(p);
        EXPECT_EQ(assembled("packet_flag_word(" + n + ")"), packet_flag_word(p));
        EXPECT_EQ(assembled("packet_checksum_byte(" + n + ")"), packet_checksum_byte(p));
        EXPECT_EQ(assembled("packet_payload_word(" + n + ")"), packet_payload_word(p));
        for (int f = 1; f <= 4; ++f)
            EXPECT_EQ(assembled("packet_header_field(" + n + ", " + std::to_string(f) + ")"),
                      packet_header_field(p, f));
    }
}

}  // namespace
