/*
 * Starts a deliverable as a child process and tracks it until it ends. start prepares every
 * argument, environment string and descriptor in the parent, forks, and the child then makes only
 * system calls, reporting the first one that fails as a ChildFailure through a close-on-exec pipe
 * whose end of file means execve succeeded. reap caches the wait status in status_, which
 * wait_for_exit, running and kill all consult. guest_memory finds and caches the guest's memory
 * view once start-up has finished, and the destructor turns any sanitizer report left in the
 * captures into a test failure.
 */
#include "tests/support/engine_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tests/support/guest_map.h"

extern char** environ;

namespace system_test {

bool ExitStatus::exited() const { return WIFEXITED(raw); }
int ExitStatus::code() const { return WEXITSTATUS(raw); }
bool ExitStatus::killed() const { return WIFSIGNALED(raw); }
int ExitStatus::signal() const { return WTERMSIG(raw); }

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    if (status.exited()) return out << "exit status " << status.code();
    if (status.killed()) return out << "killed by signal " << status.signal() << " (" << strsignal(status.signal()) << ")";
    return out << "wait status " << status.raw;
}

namespace {

// What the child failed at, sent to the parent through a close-on-exec pipe.
struct ChildFailure {
    int step;
    int error;
};
// Indexed by ChildFailure::step; the step numbers passed to fail_in_child in start must follow
// this order.
constexpr const char* child_steps[] = {"setsid", "TIOCSCTTY", "dup2", "unshare", "making / private", "bind mount",
                                       "setrlimit", "chdir", "execve"};

[[noreturn]] void fail_in_child(int pipe_fd, int step) {
    // errno is read first, before write can change it.
    ChildFailure failure{step, errno};
    if (write(pipe_fd, &failure, sizeof failure) < 0) {
        // The parent then sees an unexplained start failure.
    }
    // _exit skips atexit handlers and stdio flushing inherited from the possibly multi-threaded
    // parent.
    _exit(127);
}

// Where a sanitized engine writes its reports (one file per process, named
// with this prefix), so that none is missed whatever its standard error is.
constexpr char sanitizer_log_prefix[] = "sanitizer";

// Sanitizer options pointing log_path into the captures come first, then the inherited entries
// minus DISPLAY, minus inherited sanitizer options in a sanitized tree and minus HOME when options
// replace it, then DISPLAY, HOME and the extra entries from options, which therefore sit after any
// inherited entry of the same name.
std::vector<std::string> child_environment(const LaunchOptions& options, const std::filesystem::path& captures) {
    std::vector<std::string> env;
    if (sanitized_tree()) {
        const std::string log = "log_path=" + (captures / sanitizer_log_prefix).string();
        env.push_back("ASAN_OPTIONS=" + log);
        env.push_back("UBSAN_OPTIONS=print_stacktrace=1:" + log);
        env.push_back("TSAN_OPTIONS=suppressions=" TSAN_SUPPRESSIONS_PATH ":" + log);
    }
    for (char** entry = environ; *entry; ++entry) {
        std::string_view e = *entry;
        if (e.starts_with("DISPLAY=")) continue;
        if (sanitized_tree() && (e.starts_with("ASAN_OPTIONS=") || e.starts_with("UBSAN_OPTIONS=") ||
                                 e.starts_with("TSAN_OPTIONS=")))
            continue;
        if (options.home && e.starts_with("HOME=")) continue;
        env.emplace_back(e);
    }
    if (options.display) env.push_back("DISPLAY=" + *options.display);
    if (options.home) env.push_back("HOME=" + options.home->string());
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    return env;
}

// The pointers point into `strings`, so it must outlive the result and must not be resized; the
// trailing null ends the array as execve expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int open_or_throw(const std::filesystem::path& path, int flags) {
    // O_CLOEXEC keeps the descriptor out of the executed program unless dup2 places it on 0, 1 or
    // 2.
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    return fd;
}

// Copies what arrives on `from` into the file `to` until every writer has
// closed the pipe.
void copy_until_end(int from, int to) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; end of file or any other error stops copying.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, buffer + done, static_cast<std::size_t>(got - done));
            // A failed write drops the rest of this buffer, but reading goes on, so the writer is
            // never left blocked on a full pipe.
            if (put <= 0) break;
            done += put;
        }
    }
    // Both descriptors belong to this function and are closed here.
    close(from);
    close(to);
}

}  // namespace

// Captures live outside /tmp, so that a sanitized engine can write its
// reports there even when it is shown a private /tmp.
EngineProcess::EngineProcess(const EngineTree& tree, LaunchOptions options) : captures_("engine-run", "/var/tmp") {
    start(tree, options);
}

EngineProcess::~EngineProcess() {
    // A process still running is killed and reaped, so the pipe's last writer is gone and the
    // copier thread reaches end of file before the join.
    if (!status_ && pid_ > 0) kill(SIGKILL);
    if (output_copier_.joinable()) output_copier_.join();
    // Any file with the sanitizer prefix means the engine reported a problem, which fails the
    // current test.
    for (const auto& entry : std::filesystem::directory_iterator(captures_.path()))
        if (entry.path().filename().string().starts_with(sanitizer_log_prefix))
            ADD_FAILURE() << "sanitizer report of the engine:\n" << read_file(entry.path());
}

void EngineProcess::start(const EngineTree& tree, const LaunchOptions& options) {
    // Under qemu the emulator becomes argv[0] and the executable its first argument.
    under_qemu_ = needs_qemu(tree.deliverable());
    std::vector<std::string> args;
    if (under_qemu_) args.push_back(qemu_i386_path().string());
    args.push_back(tree.executable().string());
    std::vector<std::string> env = child_environment(options, captures_.path());
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    std::string start_directory = options.start_directory.value_or(tree.root()).string();
    std::vector<std::string> mount_paths;
    for (const BindMount& m : options.mounts) {
        // A target that is a component-wise prefix of the tree root, such as /tmp for a tree at
        // /tmp/x, would cover the tree, so it is refused.
        auto [end, ignored] = std::mismatch(m.target.begin(), m.target.end(), tree.root().begin(), tree.root().end());
        if (end == m.target.end())
            throw std::logic_error("the tree " + tree.root().string() + " would be hidden by the mount over " +
                                   m.target.string());
        // Kept as flat source and target pairs so the child can walk them without allocating.
        mount_paths.push_back(m.source.string());
        mount_paths.push_back(m.target.string());
    }

    // Every descriptor is made before the fork: the child only rearranges them.
    bool uses_terminal = options.input == Stream::terminal || options.output == Stream::terminal ||
                         options.errors == Stream::terminal;
    if (uses_terminal) terminal_ = std::make_unique<PseudoTerminal>(options.terminal);
    int output_pipe[2] = {-1, -1};
    // Each call returns the descriptor for one standard stream; output_pipe holds a single pipe,
    // the one for standard output.
    auto stream_fd = [&](Stream stream, const char* capture, int flags) {
        if (stream == Stream::terminal) return terminal_->terminal_fd();
        if (stream == Stream::file) return open_or_throw(captures_ / capture, flags);
        if (stream == Stream::pipe) {
            if (pipe2(output_pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
            return output_pipe[1];
        }
        return open_or_throw("/dev/null", O_RDWR);
    };
    // Input is either the terminal or /dev/null; any other choice for input becomes /dev/null.
    int fds[3] = {stream_fd(options.input == Stream::terminal ? Stream::terminal : Stream::null, "", O_RDONLY),
                  stream_fd(options.output, "stdout", O_WRONLY | O_CREAT | O_TRUNC),
                  stream_fd(options.errors, "stderr", O_WRONLY | O_CREAT | O_TRUNC)};
    int report[2];
    // On failure the child writes a ChildFailure here; on a successful execve close-on-exec shuts
    // the write end, so the parent reads end of file.
    if (pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");

    pid_ = fork();
    if (pid_ == 0) {
        // Only system calls from here on: the test process may have threads.
        if (setsid() < 0) fail_in_child(report[1], 0);
        // setsid left the child a session leader with no terminal, which TIOCSCTTY needs to make
        // the pseudo-terminal its controlling terminal.
        if (uses_terminal && ioctl(terminal_->terminal_fd(), TIOCSCTTY, 0) != 0) fail_in_child(report[1], 1);
        for (int target = 0; target < 3; ++target) {
            // A descriptor already at its target gets no dup2 to clear its close-on-exec flag, so
            // the flag is cleared directly.
            if (fds[target] == target) {
                fcntl(target, F_SETFD, 0);  // keep it across exec
            } else if (dup2(fds[target], target) < 0) {
                fail_in_child(report[1], 2);
            }
        }
        if (!mount_paths.empty()) {
            // A new mount namespace with / made recursively private keeps the bind mounts from
            // propagating back to the host.
            if (unshare(CLONE_NEWNS) != 0) fail_in_child(report[1], 3);
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail_in_child(report[1], 4);
            for (std::size_t i = 0; i < mount_paths.size(); i += 2)
                if (mount(mount_paths[i].c_str(), mount_paths[i + 1].c_str(), nullptr, MS_BIND, nullptr) != 0)
                    fail_in_child(report[1], 5);
        }
        if (options.address_space_limit) {
            // Soft and hard limits are equal, so the program cannot raise its own limit.
            rlimit limit{*options.address_space_limit, *options.address_space_limit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) fail_in_child(report[1], 6);
        }
        if (chdir(start_directory.c_str()) != 0) fail_in_child(report[1], 7);
        execve(argv[0], argv.data(), envp.data());
        fail_in_child(report[1], 8);
    }
    // errno is saved right after fork, before the closes below can change it.
    int fork_error = errno;
    close(report[1]);
    // The parent's copies of the child's descriptors are closed, except the terminal side, which
    // close_terminal_side closes; closing the pipe's write end lets the copier see end of file
    // once the child is done.
    for (int fd : fds)
        if (!terminal_ || fd != terminal_->terminal_fd()) close(fd);
    if (terminal_) terminal_->close_terminal_side();
    if (pid_ < 0) {
        if (output_pipe[0] >= 0) close(output_pipe[0]);
        close(report[0]);
        throw std::system_error(fork_error, std::generic_category(), "fork");
    }
    ChildFailure failure{};
    ssize_t got;
    // Blocks until the child either reports a failure or execs.
    do got = read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    // A full record means start failed; the child exits right after writing it, so reap(0)
    // collects it without a long wait.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        reap(0);
        if (output_pipe[0] >= 0) close(output_pipe[0]);
        throw std::system_error(failure.error, std::generic_category(),
                                std::string("starting ") + argv[0] + ": " + child_steps[failure.step]);
    }
    // The copier fills captures/stdout from the pipe, so output() can read it while the process
    // still runs.
    if (output_pipe[0] >= 0)
        output_copier_ = std::thread(copy_until_end, output_pipe[0],
                                     open_or_throw(captures_ / "stdout", O_WRONLY | O_CREAT | O_TRUNC));
}

bool EngineProcess::reap(int flags) {
    // The status is recorded once; later calls return at once without waiting again.
    if (status_) return true;
    int raw = 0;
    pid_t got;
    do got = waitpid(pid_, &raw, flags);
    while (got < 0 && errno == EINTR);
    // With WNOHANG a child still running gives 0, which returns false.
    if (got != pid_) return false;
    status_ = ExitStatus{raw};
    return true;
}

std::optional<ExitStatus> EngineProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    // The poll ends as soon as reap records a status; on timeout status_ is still empty.
    poll_until([&] { return reap(WNOHANG); }, timeout);
    return status_;
}

bool EngineProcess::running() { return !reap(WNOHANG); }

void EngineProcess::kill(int signal) {
    // No signal is sent once the process has been reaped.
    if (status_) return;
    ::kill(pid_, signal);
    // Only SIGKILL is sure to end the process, so only it is followed by a blocking reap.
    if (signal == SIGKILL) reap(0);
}

std::string EngineProcess::output() const { return read_file(captures_ / "stdout"); }
std::string EngineProcess::errors() const { return read_file(captures_ / "stderr"); }

PseudoTerminal& EngineProcess::terminal() {
    if (!terminal_) throw std::logic_error("the process was started without a terminal");
    return *terminal_;
}

const RemoteGuestMemory& EngineProcess::guest_memory() {
    if (memory_) return *memory_;
    // The memory view is searched for every 20 ms until it is found or the process ends.
    poll_until(
        [&] {
            if (!running()) return true;
            memory_ = RemoteGuestMemory::find(pid_);
            return memory_.has_value();
        },
        startup_deadline, std::chrono::milliseconds(20));
    // The start-up constant comes before the boot image and the later
    // start-up values; wait for the last of them (the video thread writes it
    // again on every tick, should the guest have changed it).
    bool complete = memory_ && poll_until(
                                   [&] {
                                       if (!running()) return true;
                                       // Each poll also checks running, so a crash during start-up
                                       // ends the wait early.
                                       return memory_->word(guest_map::screen_const2_word) == 2;
                                   },
                                   startup_deadline);
    if (!complete || !running()) {
        // The partial view is dropped so that a later call searches again.
        memory_.reset();
        std::string why = status_ ? "the process ended first" : "start-up did not complete in time";
        throw std::runtime_error("guest memory of pid " + std::to_string(pid_) + ": " + why);
    }
    return *memory_;
}

bool EngineProcess::wait_for_word(std::uint64_t address, std::int64_t value, std::chrono::milliseconds timeout) {
    const RemoteGuestMemory& memory = guest_memory();
    // The cached view is reused, and the word is read again on each poll.
    return poll_until([&] { return memory.word(address) == value; }, timeout);
}

}  // namespace system_test
