/*
 * Builds the four data file paths by appending fixed file names to one directory.
 */
#include "storage/data_paths.h"

DataFilePaths data_file_paths = data_file_paths_in("../..");

DataFilePaths data_file_paths_in(const std::string& dir) {
    return {dir + "/disk0.bin", dir + "/disk1.bin", dir + "/upload.bin", dir + "/download.bin"};
}
