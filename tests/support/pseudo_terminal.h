// A pseudo-terminal of a known size whose output is collected by a
// background reader, so that a program writing to it never blocks.
//
// Output post-processing and echo are off (no "\n" to "\r\n", typed bytes
// not repeated), so the captured bytes are exactly the bytes the program wrote.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace system_test {

struct TerminalSize {
    int rows = 24;
    int columns = 80;
};

class PseudoTerminal {
public:
    explicit PseudoTerminal(TerminalSize size = {});
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The terminal side, for the child's standard streams. Close our copy
    // once the child has it, so that the reader sees the end of output when
    // the child ends.
    int terminal_fd() const { return terminal_; }
    void close_terminal_side();

    // Everything written to the terminal so far.
    std::string output() const;
    // Waits until `condition` holds for the output so far.
    bool wait_for_output(const std::function<bool(const std::string&)>& condition,
                         std::chrono::milliseconds timeout) const;

    // Types bytes into the terminal (they arrive on the program's input).
    void type(std::string_view bytes);
    // Changes the size; the terminal's foreground process gets SIGWINCH.
    void resize(TerminalSize size);

private:
    void read_loop();

    int controller_ = -1;  // our side
    int terminal_ = -1;    // the program's side
    mutable std::mutex mutex_;
    std::string output_;
    bool stop_ = false;
    std::thread reader_;
};

}  // namespace system_test
