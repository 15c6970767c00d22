#include "tools/sqrun/run_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

bool prepare_run_directory(const std::string& requested, const std::vector<std::uint8_t>& image, RunDirectory& dir,
                           std::string& reason) {
    std::error_code error;
    if (requested.empty()) {
        std::string pattern = (fs::temp_directory_path(error) / "sqrun-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            reason = "cannot make a run directory under " + fs::temp_directory_path(error).string();
            return false;
        }
        dir = {pattern, true};
    } else {
        fs::create_directory(requested, error);
        if (error || !fs::is_directory(requested)) {
            reason = "cannot use " + requested + " as the run directory";
            return false;
        }
        // Absolute: start-up changes to the executable's directory.
        dir = {fs::absolute(requested, error).string(), false};
    }
    std::string disk0 = dir.path + "/disk0.bin";
    std::ofstream out(disk0, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        reason = "cannot write " + disk0;
        remove_run_directory(dir);
        return false;
    }
    return true;
}

void remove_run_directory(const RunDirectory& dir) {
    std::error_code error;
    if (dir.fresh) fs::remove_all(dir.path, error);
}
