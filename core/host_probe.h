// Host environment probe: makes the executable's directory the working
// directory and finds the processor's name.
#pragma once

#include <string>

#include "core/memory_map.h"

// The processor name found by the last probe (at most 40 characters).
extern char processor_name[cpu_name_max_chars + 1];

void probe_host_environment();

// The directory part of an executable path with its trailing '/': every
// character after the last '/' is dropped, but never the first two, and a
// path of at most one character stays as it is.
std::string executable_directory(const std::string& path);

// The processor name from the text of /proc/cpuinfo: the first line that
// contains "model name", from its 14th character on; "Unknown" when that
// gives fewer than 2 characters (the line end counts); then cut at the line
// end and to 40 characters.
std::string processor_name_from_cpuinfo(const std::string& cpuinfo);
