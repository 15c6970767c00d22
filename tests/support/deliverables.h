// The three built deliverables and how each is started on this host: the
// 32-bit ones natively where the kernel runs 32-bit programs, otherwise under
// qemu-i386.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace system_test {

struct Deliverable {
    std::string name;             // file name: engine64, engine, engine-slowrefresh
    std::filesystem::path built;  // where the build put it
    bool i386;                    // a 32-bit x86 program
};

// All three, or engine64 alone in a sanitized tree.
const std::vector<Deliverable>& all_deliverables();
const Deliverable& engine64_deliverable();

// Whether this tree's engine64 carries a sanitizer runtime (which reserves
// terabytes of address space and slows the program down).
constexpr bool sanitized_tree() {
#ifdef SANITIZED_TREE
    return true;
#else
    return false;
#endif
}

// Whether the deliverable must run under qemu-i386 here. Decided once, by
// whether the build's do-nothing 32-bit probe executes natively.
bool needs_qemu(const Deliverable& deliverable);

// The full path of qemu-i386, looked up in PATH.
std::filesystem::path qemu_i386_path();

// A GoogleTest parameter name for the deliverable ("engine_slowrefresh"),
// and a name generator for INSTANTIATE_TEST_SUITE_P over deliverables.
std::string test_name(const Deliverable& deliverable);
struct DeliverableName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return test_name(info.param);
    }
};

// How GoogleTest prints a deliverable parameter.
void PrintTo(const Deliverable& deliverable, std::ostream* out);

}  // namespace system_test
