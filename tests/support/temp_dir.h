// A fresh directory that is removed with everything in it at scope end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace system_test {

class TempDir {
public:
    // Creates a new directory under `base` (default: the system's temporary
    // directory) whose name starts with `prefix`.
    explicit TempDir(std::string_view prefix = "engine-test",
                     const std::filesystem::path& base = std::filesystem::temp_directory_path());
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// Writes `bytes` to `file`, creating its parent directories.
void write_file(const std::filesystem::path& file, std::string_view bytes);
// A sparse file of `size` bytes, zero but for the given pieces (by offset):
// large images cost no disk space.
void write_sparse_file(const std::filesystem::path& file, std::uint64_t size,
                       const std::map<std::uint64_t, std::string>& pieces);
// The whole content of `file`; empty when it does not exist.
std::string read_file(const std::filesystem::path& file);

}  // namespace system_test
