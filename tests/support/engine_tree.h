// A runnable tree as a user lays it out: the program at
// <root>/bin/linux/<name> and its data files (disk0.bin, disk1.bin,
// upload.bin, download.bin) at <root>. Removed at scope end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tests/support/guest_program.h"
#include "tests/support/deliverables.h"
#include "tests/support/temp_dir.h"

namespace system_test {

class EngineTree {
public:
    // Copies the deliverable into a new tree under `base`.
    explicit EngineTree(const Deliverable& deliverable,
                        const std::filesystem::path& base = std::filesystem::temp_directory_path());

    const Deliverable& deliverable() const { return deliverable_; }
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path executable() const;
    // A path below the root ("disk0.bin", "other/dir").
    std::filesystem::path file(const std::filesystem::path& relative) const { return dir_ / relative; }

    // Writes a data file at the root (or below it).
    void write(const std::filesystem::path& relative, std::string_view bytes) const;
    void write(const std::filesystem::path& relative, const std::vector<std::uint8_t>& bytes) const;
    std::string read(const std::filesystem::path& relative) const;

    // disk0.bin from raw bytes or from a finished guest program.
    void write_boot_image(const std::vector<std::uint8_t>& bytes) const { write("disk0.bin", bytes); }
    void write_boot_image(const GuestProgram& program) const { write("disk0.bin", program.image()); }

private:
    Deliverable deliverable_;
    TempDir dir_;
};

}  // namespace system_test
