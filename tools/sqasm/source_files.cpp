/*
 * Reads source files, splits them into lexed lines, resolves .include names to paths, and caches
 * each file's lines by path. FileCache::load reads a path once through read_whole_file and
 * lex_text. It also keeps a failed path's reason, so that path is not read again.
 */
#include "tools/sqasm/source_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/sqasm/assembler.h"

namespace {

// 64 MiB is the largest source file accepted.
constexpr off_t max_source_bytes = off_t{64} << 20;

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // Keeps the trailing slash so a name can be appended directly. A bare name yields "", so its
    // includes are looked up relative to the current directory.
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool is_file(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

Lines lex_text(const std::string& text, const std::string& name) {
    Lines lines;
    std::size_t start = 0;
    int number = 0;
    // Empty text gives no lines, and a final '\n' does not add an empty line. Line numbers start
    // at 1.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Drops the '\r' of CRLF line endings, so only the text is lexed and kept.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        LexedLine lexed = lex_line(line);
        lines.push_back({std::move(lexed.tokens), line, name, ++number, std::move(lexed.error)});
        start = end + 1;
    }
    return lines;
}

bool read_whole_file(const std::string& path, std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    struct stat status;
    // Checks the open stream rather than the path, so the size and kind are those of the file
    // actually read.
    if (fstat(fileno(f), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > max_source_bytes) {
        std::fclose(f);
        error = S_ISREG(status.st_mode) ? "file too large" : "not a regular file";
        return false;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) error = "read error";
    return !failed;
}

std::string file_identity(const std::string& path) {
    // With a null buffer, realpath allocates the result, which is freed below. When resolution
    // fails, for example for a missing file, the path as given serves as its identity.
    char* resolved = realpath(path.c_str(), nullptr);
    std::string identity = resolved ? resolved : path;
    std::free(resolved);
    return identity;
}

std::string resolve_include(const std::string& name, const std::string& including_file,
                            const std::vector<std::string>& include_dirs) {
    if (!name.empty() && name[0] == '/') return name;
    std::vector<std::string> candidates{directory_of(including_file) + name};
    for (const std::string& dir : include_dirs) candidates.push_back(dir + "/" + name);
    candidates.push_back(std::string(standard_library_dir()) + "/" + name);
    for (const std::string& c : candidates)
        if (is_file(c)) return c;
    // When no candidate exists, the one beside the including file is returned, so the later read
    // reports a failure for that path.
    return candidates.front();
}

const Lines* FileCache::load(const std::string& path) {
    auto found = files.find(path);
    // Returning the address is sound because std::map elements never move when others are
    // inserted.
    if (found != files.end()) return &found->second;
    if (failures.count(path)) return nullptr;
    std::string text, failure;
    if (!read_whole_file(path, text, failure)) {
        failures[path] = failure;
        return nullptr;
    }
    return &files.emplace(path, lex_text(text, path)).first->second;
}
