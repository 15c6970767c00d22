#include "tools/sqcc/preprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Reads both pipes to their ends (cpp may fill either first).
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[k].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

PreprocessResult preprocess(const std::string& file, const std::vector<std::string>& include_dirs,
                            const std::vector<std::string>& defines, const std::string& builtins) {
    PreprocessResult result;
    std::vector<std::string> args = {"cpp", "-undef", "-nostdinc", "-std=c11", "-D__sqcc__=1",
                                     "-D__STDC_NO_ATOMICS__=1", "-D__STDC_NO_COMPLEX__=1", "-D__STDC_NO_THREADS__=1"};
    for (const std::string& dir : include_dirs) args.push_back("-I" + dir);
    if (!builtins.empty()) args.insert(args.end(), {"-include", builtins});
    for (const std::string& d : defines) args.push_back("-D" + d);
    args.push_back(!file.empty() && file[0] == '-' ? "./" + file : file);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        result.messages = std::string("sqcc: cannot run cpp: ") + std::strerror(errno) + "\n";
        return result;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        result.messages = std::string("sqcc: cannot run cpp: ") + std::strerror(errno) + "\n";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, "cpp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.messages = std::string("sqcc: cannot run cpp: ") + std::strerror(spawned) + " (install Debian's cpp)\n";
        return result;
    }
    drain(out_pipe[0], err_pipe[0], result.output, result.messages);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok && result.messages.empty()) result.messages = "sqcc: cpp failed on " + file + "\n";
    return result;
}
