// Where the four data files are: the boot image and disk 0, disk 1, and the
// upload and download channels' files. The deliverables find them two
// directory levels above the working directory; sqrun points them into its
// run directory before any device thread starts.
#pragma once

#include <string>

struct DataFilePaths {
    std::string disk0;  // also the boot image
    std::string disk1;
    std::string upload;
    std::string download;
};

extern DataFilePaths data_file_paths;

// The four paths inside the directory `dir`.
DataFilePaths data_file_paths_in(const std::string& dir);
