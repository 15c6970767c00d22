/*
 * Runs the system's cpp as a child process and collects its standard output and standard error
 * through pipes. preprocess() builds argv, opens three close-on-exec pipes and forks. The child
 * (exec_cpp) enters a process group of its own under an address-space limit and execs cpp, writing
 * errno to the report pipe only if the exec fails. The parent reads that pipe first; when nothing
 * was reported, drain() reads both outputs under the time and size limits, and the group is killed
 * if reading stopped early. running_group hands the live group to end_group, the handler
 * end_preprocessor_on_signals installs.
 */
#include "tools/sqcc/preprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Set by set_preprocess_limits; the child reads its own copy after the fork.
PreprocessLimits limits;

// The process group of the cpp running now (0: none), for the signal
// handlers.
std::atomic<pid_t> running_group{0};

using Clock = std::chrono::steady_clock;

// Reads both pipes to their ends (cpp may fill either first), or until a
// limit is passed: "" then, else why the reading stopped.
std::string drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    // A stream at its end gets fd -1, which poll skips, and open_count falls by one.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.max_seconds));
    while (open_count > 0) {
        // Rounded up, so a fraction of a millisecond left still waits rather than ending early;
        // each poll waits at most one second.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", limits.max_seconds);
            return std::string("preprocessing took longer than ") + seconds + " s";
        }
        int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::string("reading cpp's output failed: ") + std::strerror(errno);
        }
        for (int k = 0; k < 2; ++k) {
            // POLLHUP and POLLERR are read too, so a closed pipe yields 0 and is marked finished.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                std::string& text = k == 0 ? out : err;
                text.append(buffer, static_cast<std::size_t>(n));
                // Checked per stream; the default limit 64 << 20 shifted back by 20 reads "64
                // MiB".
                if (text.size() > limits.max_output_bytes)
                    return "the preprocessed source passed " + std::to_string(limits.max_output_bytes >> 20) +
                           " MiB (a macro that expands without end?)";
            } else if (n == 0 || errno != EINTR) {
                fds[k].fd = -1;
                --open_count;
            }
        }
    }
    return "";
}

void close_pair(int fds[2]) {
    close(fds[0]);
    close(fds[1]);
}

// In the child between fork and exec: only async-signal-safe calls. A
// failed exec sends its errno through report_fd.
[[noreturn]] void exec_cpp(char** argv, int out_fd, int err_fd, int report_fd) {
    // The parent calls setpgid too, so the group exists whichever side runs first. The
    // address-space limit is inherited by cpp's own children.
    setpgid(0, 0);
    rlimit memory{limits.max_address_space, limits.max_address_space};
    setrlimit(RLIMIT_AS, &memory);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    // A blocked signal mask survives exec, so it is cleared or cpp could ignore the signals meant
    // to stop it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(argv[0], argv);
    // The pipes are close-on-exec: after a successful exec the parent reads end of file, after a
    // failed one this errno.
    int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Kills the whole cpp group (negative pid), then restores the default action and raises the signal
// again, so the process ends as it would have without the handler.
void end_group(int signal_number) {
    pid_t group = running_group.load();
    if (group > 0) kill(-group, SIGKILL);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
}

}  // namespace

void set_preprocess_limits(const PreprocessLimits& new_limits) { limits = new_limits; }

void end_preprocessor_on_signals() {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the process already ignores is left ignored.
        if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = end_group;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

PreprocessResult preprocess(const std::string& file, const std::vector<std::string>& include_dirs,
                            const std::vector<std::string>& defines, const std::string& builtins) {
    PreprocessResult result;
    std::vector<std::string> args = {"cpp", "-undef", "-nostdinc", "-std=c11", "-D__sqcc__=1",
                                     "-D__STDC_NO_ATOMICS__=1", "-D__STDC_NO_COMPLEX__=1", "-D__STDC_NO_THREADS__=1"};
    for (const std::string& dir : include_dirs) args.push_back("-I" + dir);
    if (!builtins.empty()) args.insert(args.end(), {"-include", builtins});
    for (const std::string& d : defines) args.push_back("-D" + d);
    // "./" keeps a file named like "-x" from being read as an option.
    args.push_back(!file.empty() && file[0] == '-' ? "./" + file : file);
    std::vector<char*> argv;
    // argv points into the strings in args, which live in this frame until the exec.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    auto cannot_run = [&](int error) {
        result.messages = std::string("sqcc: cannot run cpp: ") + std::strerror(error) + "\n";
        return result;
    };
    int out_pipe[2], err_pipe[2], report_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return cannot_run(errno);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        int error = errno;
        close_pair(out_pipe);
        return cannot_run(error);
    }
    if (pipe2(report_pipe, O_CLOEXEC) != 0) {
        int error = errno;
        close_pair(out_pipe);
        close_pair(err_pipe);
        return cannot_run(error);
    }
    pid_t pid = fork();
    if (pid == 0) exec_cpp(argv.data(), out_pipe[1], err_pipe[1], report_pipe[1]);
    // Saved now because the close calls below may change errno.
    int fork_error = errno;
    // The parent drops every write end so that each read sees end of file once the child has
    // exited or exec'd; holding report_pipe[1] would block the read below forever.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(report_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(report_pipe[0]);
        return cannot_run(fork_error);
    }
    // Here too, so that the group exists before anything may signal it.
    setpgid(pid, pid);
    running_group = pid;
    int exec_error = 0;
    ssize_t reported;
    // Reads sizeof(int) bytes when exec failed, 0 when the exec closed the write end.
    while ((reported = read(report_pipe[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    close(report_pipe[0]);
    // After a failed exec there is no cpp output to read.
    std::string stopped = reported > 0 ? "" : drain(out_pipe[0], err_pipe[0], result.output, result.messages);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // The group goes before cpp is reaped: until then its number is no
    // other process's.
    if (!stopped.empty()) kill(-pid, SIGKILL);
    running_group = 0;
    int status = 0;
    // Reaps cpp, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (reported > 0) {
        result.messages = std::string("sqcc: cannot run cpp: ") + std::strerror(exec_error) + " (install Debian's cpp)\n";
        return result;
    }
    if (!stopped.empty()) {
        result.messages += "sqcc: " + file + ": " + stopped + "\n";
        return result;
    }
    // Success needs a normal exit with status 0. A cpp killed by a signal fails, with a generic
    // message if it wrote nothing to standard error.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok && result.messages.empty()) result.messages = "sqcc: cpp failed on " + file + "\n";
    return result;
}
