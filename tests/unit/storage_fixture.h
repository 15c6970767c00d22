// A private guest memory and a temporary directory of real data files for
// the storage tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/guest_memory.h"
#include "tests/support/guest_buffer.h"

// A stream whose text a test reads back: the device's messages.
class MessageCapture {
public:
    MessageCapture() : stream_(open_memstream(&text_, &size_)) {}
    ~MessageCapture() {
        std::fclose(stream_);
        std::free(text_);
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    std::FILE* stream() const { return stream_; }
    std::string text() const {
        std::fflush(stream_);
        return std::string(text_, size_);
    }

private:
    char* text_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

class StorageTest : public ::testing::Test {
protected:
    GuestBuffer memory;
    std::uint8_t* saved = guest_memory;
    std::filesystem::path dir;

    void SetUp() override {
        guest_memory = memory.bytes;
        std::string pattern = (std::filesystem::temp_directory_path() / "storage-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        guest_memory = saved;
        std::filesystem::remove_all(dir);
    }

    std::string path(const char* name) const { return (dir / name).string(); }
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Read through a fresh handle: what a process started after a kill sees.
    std::string read(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A sparse file of `size` bytes with `byte` at `at`, through 64-bit
    // offsets in either build.
    void write_sparse(const char* name, std::int64_t size, std::int64_t at, char byte) const {
        int file = open64(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(ftruncate64(file, size), 0);
        ASSERT_EQ(pwrite64(file, &byte, 1, at), 1);
        close(file);
    }
    std::int64_t file_size(const char* name) const {
        struct stat64 status;
        return stat64(path(name).c_str(), &status) == 0 ? status.st_size : -1;
    }
};
