// One run of a deliverable from an EngineTree, started as a user would start
// it: no arguments, a chosen environment, standard streams from /dev/null,
// files or a pseudo-terminal. 32-bit deliverables run under qemu-i386 where
// this host cannot run them. The process is killed at scope end if it still
// runs.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engine_tree.h"
#include "tests/support/host_view.h"
#include "tests/support/polling.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/remote_guest_memory.h"
#include "tests/support/temp_dir.h"

namespace system_test {

enum class Stream { null, file, terminal, pipe };

struct LaunchOptions {
    std::optional<std::string> display;         // DISPLAY; unset when empty
    std::optional<std::filesystem::path> home;  // HOME; inherited when empty
    std::vector<std::string> environment;       // further "NAME=value" entries
    // The directory the program is started from; the tree's root when empty.
    std::optional<std::filesystem::path> start_directory;
    Stream input = Stream::null;     // null or terminal
    Stream output = Stream::file;    // standard output: file, terminal or pipe
    Stream errors = Stream::file;    // standard error: file or terminal
    TerminalSize terminal;           // used when any stream is the terminal
    std::vector<BindMount> mounts;   // applied in a private mount namespace
    std::optional<rlim_t> address_space_limit;  // RLIMIT_AS in bytes
};

struct ExitStatus {
    int raw = 0;  // as waitpid reports it
    bool exited() const;
    int code() const;  // exit status when exited()
    bool killed() const;
    int signal() const;  // signal number when killed()
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

class EngineProcess {
public:
    EngineProcess(const EngineTree& tree, LaunchOptions options = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool under_qemu() const { return under_qemu_; }

    // The exit status once the process has ended within `timeout`.
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout = action_deadline);
    bool running();
    // Sends `signal` and, for SIGKILL, reaps the process.
    void kill(int signal = SIGKILL);

    // Captured standard output (Stream::file or Stream::pipe, whose bytes are
    // copied to the capture as they arrive) and error (Stream::file), as far
    // as written.
    std::string output() const;
    std::string errors() const;
    // The pseudo-terminal, when any stream uses it.
    PseudoTerminal& terminal();

    // Guest memory of the running process, found on first use. Returns once
    // start-up has written all its values (before that, waits up to the
    // start-up deadline); throws when the process ends first or start-up does
    // not complete.
    const RemoteGuestMemory& guest_memory();
    // Waits until the guest word at `address` reads `value`.
    bool wait_for_word(std::uint64_t address, std::int64_t value, std::chrono::milliseconds timeout = action_deadline);

private:
    void start(const EngineTree& tree, const LaunchOptions& options);
    bool reap(int flags);

    TempDir captures_;
    std::unique_ptr<PseudoTerminal> terminal_;
    std::optional<RemoteGuestMemory> memory_;
    std::optional<ExitStatus> status_;
    std::thread output_copier_;  // Stream::pipe: reads until the process ends
    pid_t pid_ = -1;
    bool under_qemu_ = false;
};

}  // namespace system_test
