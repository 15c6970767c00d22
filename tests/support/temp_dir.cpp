/*
 * Gives tests unique temporary directories and whole-file reading and writing. TempDir takes its
 * name from mkdtemp, so two instances never share a directory, and its destructor removes the
 * tree. The write helpers throw on failure, while read_file returns whatever it could read.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace system_test {

TempDir::TempDir(std::string_view prefix, const std::filesystem::path& base) {
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so pattern holds the created name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_sparse_file(const std::filesystem::path& file, std::uint64_t size,
                       const std::map<std::uint64_t, std::string>& pieces) {
    // Truncating first keeps old content from surviving under the zeros that resize_file adds.
    write_file(file, "");
    std::filesystem::resize_file(file, size);
    // Opening with in and out together does not truncate, whereas out alone would empty the
    // resized file.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [offset, bytes] : pieces) {
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // For a missing file nothing is inserted and the result stays empty.
    text << in.rdbuf();
    return text.str();
}

}  // namespace system_test
