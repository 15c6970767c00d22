/*
 * Starts sqrun as a child process with posix_spawn and collects its exit status and output.
 * start_sqrun_at builds argv and an environment copied from the test's own, with DISPLAY replaced
 * or removed. It sends the three standard streams to files in the temporary directory, which is
 * also the child's working directory. finish_sqrun waits for that pid under the action deadline
 * and reads the files back, and run_sqrun_at chains the two calls. Both calls must be given the
 * same directory, since the output is found only through it.
 */
#include "tests/support/sqrun_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string_view>
#include <utility>

#include "tests/support/polling.h"

extern char** environ;

namespace system_test {

pid_t start_sqrun_at(const std::string& sqrun_path, const TempDir& dir, std::vector<std::string> args,
                     const std::string& stdin_file, const std::string& display) {
    // The path becomes argv[0], which posix_spawn also runs as given, with no PATH search.
    args.insert(args.begin(), sqrun_path);
    std::vector<char*> argv;
    // These pointers point into the strings of args, which this call owns, so they stay valid
    // through the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("DISPLAY=")) env.emplace_back(*entry);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    std::string in = stdin_file.empty() ? "/dev/null" : stdin_file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    // Each addopen runs in the child after the chdir, so a relative stdin_file is resolved inside
    // dir.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    // posix_spawn reports failure through its return value, not errno; any failure becomes pid -1
    // for finish_sqrun.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

SqrunResult finish_sqrun(const TempDir& dir, pid_t pid) {
    // A failed start gives status -2, which is kept apart from -1 for a killed run, and no files
    // are read.
    if (pid < 0) return {-2, "", ""};
    int wait_status = 0;
    bool ended = poll_until([&] { return waitpid(pid, &wait_status, WNOHANG) == pid; }, action_deadline);
    if (!ended) {
        kill(pid, SIGKILL);
        // The blocking wait reaps the killed child; since ended is false, the status below stays
        // -1.
        waitpid(pid, &wait_status, 0);
    }
    // A child ended by a signal also gives -1; exit(3) gives 3.
    int status = ended && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return {status, read_file(dir / "stdout"), read_file(dir / "stderr")};
}

SqrunResult run_sqrun_at(const std::string& sqrun_path, const TempDir& dir, std::vector<std::string> args,
                         const std::string& stdin_file) {
    return finish_sqrun(dir, start_sqrun_at(sqrun_path, dir, std::move(args), stdin_file));
}

}  // namespace system_test
