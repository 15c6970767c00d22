/*
 * Opens a pseudo-terminal pair and runs a reader thread that drains the controller side into a
 * mutex-guarded string, so the program never blocks on a full terminal buffer. The constructor
 * sets the terminal modes before it starts the reader. output() and wait_for_output() copy that
 * string under the lock, while type() and resize() act on the controller side. The destructor sets
 * stop_, joins the reader and only then closes the descriptors.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tests/support/polling.h"

namespace system_test {

namespace {

winsize to_winsize(TerminalSize size) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_col = static_cast<unsigned short>(size.columns);
    return ws;
}

}  // namespace

PseudoTerminal::PseudoTerminal(TerminalSize size) {
    winsize ws = to_winsize(size);
    if (openpty(&controller_, &terminal_, nullptr, nullptr, &ws) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    // No descriptor of ours may leak into other children.
    fcntl(controller_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    termios mode{};
    tcgetattr(terminal_, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // typed input stays out of the output
    tcsetattr(terminal_, TCSANOW, &mode);
    // The reader starts last, once the descriptors and modes are set, because it reads controller_
    // at once.
    reader_ = std::thread([this] { read_loop(); });
}

PseudoTerminal::~PseudoTerminal() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The join comes before closing: the reader polls and reads controller_, and closing it first
    // could let that descriptor number be reused while the thread still uses it.
    reader_.join();
    if (terminal_ >= 0) close(terminal_);
    close(controller_);
}

void PseudoTerminal::close_terminal_side() {
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
}

void PseudoTerminal::read_loop() {
    char buffer[4096];
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        pollfd p{controller_, POLLIN, 0};
        // The 20 ms poll timeout bounds how long the destructor waits for the reader to notice
        // stop_.
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t got = read(controller_, buffer, sizeof buffer);
        if (got > 0) {
            std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // EIO: every terminal side is closed, the program ended
        }
    }
}

std::string PseudoTerminal::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

bool PseudoTerminal::wait_for_output(const std::function<bool(const std::string&)>& condition,
                                     std::chrono::milliseconds timeout) const {
    return poll_until([&] { return condition(output()); }, timeout);
}

void PseudoTerminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop resends the rest and retries after an
        // interruption by a signal.
        ssize_t put = write(controller_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw std::system_error(errno, std::generic_category(), "writing to the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void PseudoTerminal::resize(TerminalSize size) {
    winsize ws = to_winsize(size);
    if (ioctl(controller_, TIOCSWINSZ, &ws) != 0)
        throw std::system_error(errno, std::generic_category(), "TIOCSWINSZ");
}

}  // namespace system_test
