#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tests/support/polling.h"

namespace system_test {

namespace {

// The descriptor on which Xvfb writes its display number.
constexpr int display_fd = 3;

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    // Xvfb removes its socket and lock file on SIGTERM; give it the time.
    bool ended = poll_until([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, action_deadline);
    if (!ended) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) : width_(width), height_(height) {
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(display_fd);
    std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                                     "-nolisten", "tcp", nullptr};
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    pid_ = fork();
    if (pid_ == 0) {
        // Its own session, so that a terminal's signals do not reach it.
        setsid();
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        if (number[1] == display_fd)
            fcntl(display_fd, F_SETFD, 0);
        else
            dup2(number[1], display_fd);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(number[1]);
    if (pid_ < 0) {
        close(number[0]);
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    // The number arrives as one line once the server accepts connections.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + startup_deadline;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{number[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[32];
        ssize_t got = read(number[0], buffer, sizeof buffer);
        if (got <= 0) break;  // Xvfb ended without a number
        line.append(buffer, static_cast<std::size_t>(got));
    }
    close(number[0]);
    if (line.find('\n') == std::string::npos) {
        stop(pid_);
        throw std::runtime_error("Xvfb did not start (Debian package xvfb)");
    }
    display_ = std::to_string(std::stoi(line));
    display_.insert(display_.begin(), ':');
}

XvfbServer::~XvfbServer() { stop(pid_); }

XvfbServer& shared_xvfb() {
    static XvfbServer server(1280, 1024);
    return server;
}

}  // namespace system_test
