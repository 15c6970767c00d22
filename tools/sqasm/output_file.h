// The tools' output files (images, symbol files, listings, sources):
// written whole or not at all, and never over one of the inputs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Writes bytes to path. A regular file (or a new one) is written to a
// temporary file in its directory and renamed over path only when every byte
// is written, so a failed write leaves the old file as it was; a symbolic
// link is followed and its target replaced. Anything else (a device such as
// /dev/null, a pipe) is written directly. False, with the reason (strerror's
// words) in reason, when any step fails.
bool write_output_file(const std::string& path, std::string_view bytes, std::string& reason);

// Whether the two names are one existing file (the same device and inode).
bool same_file(const std::string& a, const std::string& b);

// The first clash among the outputs: an output that is one of the inputs
// or an output named twice. "" when there is none, else a message such as
// "output 'a.c' is the input 'a.c'".
std::string output_clash(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);
