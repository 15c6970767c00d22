// The program file (guest/sqos/program_format.h) of a relocatable assembly.
#pragma once

#include <string>

#include "tools/sqasm/assembler.h"

// The file's bytes: the header (its offsets from the labels the format
// names), the packed image and the packed relocations. False, with a message, when
// the request or parameter label is missing or a block lies outside the
// image.
bool make_program_file(const Assembly& assembly, std::string& file, std::string& error);
