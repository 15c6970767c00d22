/*
 * Reads one debugger command: through editline, with history, when standard input is a terminal,
 * and through std::getline otherwise.
 */
#include "tools/sqrun/line_reader.h"

#include <editline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

bool read_command_line(const char* prompt, std::string& line) {
    if (!isatty(STDIN_FILENO)) {
        // No prompt is printed for piped input, so stdout is flushed to show earlier output before
        // the read blocks.
        std::fflush(stdout);
        return static_cast<bool>(std::getline(std::cin, line));
    }
    for (;;) {
        // Cleared so that an EINTR seen after a null return comes from this readline call.
        errno = 0;
        char* typed = readline(prompt);
        if (typed == nullptr) {
            // Ctrl-C at the prompt abandons the line; Ctrl-D ends the input.
            if (errno == EINTR) {
                std::putchar('\n');
                continue;
            }
            std::putchar('\n');
            return false;
        }
        line = typed;
        std::free(typed);
        // Empty lines are kept out of the history.
        if (!line.empty()) add_history(line.c_str());
        return true;
    }
}
