// The system's C preprocessor (Debian's cpp) as a subprocess: the file
// names and options are argv entries, never a shell command line.
#pragma once

#include <string>
#include <vector>

struct PreprocessResult {
    bool ok = false;
    std::string output;    // with line markers
    std::string messages;  // cpp's standard error
};

// Runs `cpp -undef -nostdinc -std=c11 -D__sqcc__=1 -D__STDC_NO_...__=1
// [-I DIR]... [-include BUILTINS] [-D DEF]... FILE` (a FILE starting with "-"
// is passed as "./FILE").
PreprocessResult preprocess(const std::string& file, const std::vector<std::string>& include_dirs,
                            const std::vector<std::string>& defines, const std::string& builtins = "");
