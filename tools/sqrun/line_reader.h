// The debugger's input: lines typed at a prompt, with line editing and
// history when standard input is a terminal, plain lines otherwise.
#pragma once

#include <string>

// Reads the next line without its newline; false at the end of the input.
bool read_command_line(const char* prompt, std::string& line);
