// The directory holding the run's data files: disk0.bin (the program's
// image), disk1.bin, upload.bin and download.bin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunDirectory {
    std::string path;
    bool fresh = false;  // made for this run (and removed after it unless kept)
};

// Uses `requested` (made when missing) or a fresh directory under the
// temporary directory, and writes the image into it as disk0.bin. Returns
// false with a one-line reason.
bool prepare_run_directory(const std::string& requested, const std::vector<std::uint8_t>& image, RunDirectory& dir,
                           std::string& reason);

// Removes a fresh directory with everything in it.
void remove_run_directory(const RunDirectory& dir);
