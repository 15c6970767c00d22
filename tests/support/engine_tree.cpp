/*
 * Lays out a runnable tree in a temporary directory. The constructor copies the built deliverable
 * to bin/linux/<name> under the root. The read and write helpers resolve their paths below the
 * root through file().
 */
#include "tests/support/engine_tree.h"

namespace system_test {

EngineTree::EngineTree(const Deliverable& deliverable, const std::filesystem::path& base)
    : deliverable_(deliverable), dir_("engine-tree", base) {
    // A fresh tree has no bin/linux directories yet, and copy_file needs them to exist.
    std::filesystem::create_directories(executable().parent_path());
    std::filesystem::copy_file(deliverable.built, executable());
}

std::filesystem::path EngineTree::executable() const { return dir_ / "bin" / "linux" / deliverable_.name; }

void EngineTree::write(const std::filesystem::path& relative, std::string_view bytes) const {
    write_file(file(relative), bytes);
}

void EngineTree::write(const std::filesystem::path& relative, const std::vector<std::uint8_t>& bytes) const {
    write_file(file(relative), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string EngineTree::read(const std::filesystem::path& relative) const { return read_file(file(relative)); }

}  // namespace system_test
