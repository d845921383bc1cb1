#include "Platform/Processes/CommandRunner.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <utility>

#include "Platform/Processes/LaunchEnvironment.hpp"

namespace tilio {

namespace {

int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

std::string seconds(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

Result<CommandOutput> ProcessCommandRunner::notStarted(std::string message) {
    failures_.error(message, message);
    return Result<CommandOutput>::failure(std::move(message));
}

std::optional<std::filesystem::path> CommandRunner::find(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view rest(path && *path ? path : "/usr/bin:/bin");
    while (!rest.empty()) {
        const std::string_view folder = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
        // An empty or relative entry would name the working folder.
        if (folder.empty() || folder.front() != '/') continue;
        auto candidate = std::filesystem::path(folder) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

Result<CommandOutput> ProcessCommandRunner::run(const std::string& executable,
                                                const std::vector<std::string>& arguments) {
    std::filesystem::path program;
    if (executable.find('/') == std::string::npos) {
        auto found = find(executable);
        if (!found) {
            const char* path = std::getenv("PATH");
            return notStarted("The command " + executable + " was not run: it is not on PATH (" +
                              (path ? path : "") + ")");
        }
        program = std::move(*found);
    } else if (executable.front() == '/') {
        program = executable;
    } else {
        return notStarted("The command " + executable + " was not run: it is neither a full path nor a bare name");
    }

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return notStarted("The command " + executable + " was not run: cannot create a pipe: " + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A group of its own, so that everything it starts can be ended with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    auto environment = LaunchEnvironment::forProcesses();
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const auto deadline = std::chrono::steady_clock::now() + deadline_;
    pid_t pid = 0;
    int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        return notStarted("The command " + program.string() + " could not be started: " + std::strerror(spawnError));
    }

    // Reads while it runs, so a large output cannot block it, until the output ends and it
    // exited, or the deadline.
    CommandOutput result;
    int output = pipeFds[0];
    int pidFd = openPidFd(pid);
    bool exited = false;
    int status = 0;
    auto reap = [&] {
        pid_t waited;
        while ((waited = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (waited == pid) exited = true;
    };
    char buffer[65536];
    while (output >= 0 || !exited) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2];
        nfds_t count = 0;
        if (output >= 0) fds[count++] = {output, POLLIN, 0};
        if (!exited && pidFd >= 0) fds[count++] = {pidFd, POLLIN, 0};
        // Without a process descriptor the end of a command that closed its output is looked for now and then.
        const int timeout = !exited && pidFd < 0 ? int(std::min<long long>(left.count(), 10)) : int(left.count());
        if (::poll(fds, count, timeout) < 0 && errno != EINTR) break;
        if (output >= 0 && fds[0].revents != 0) {
            ssize_t n = ::read(output, buffer, sizeof buffer);
            if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) {
                ::close(output);
                output = -1;
            }
        }
        if (!exited) reap();
    }
    if (output >= 0 || !exited) {
        result.endedAtDeadline = true;
        ::kill(-pid, SIGKILL);
        if (!exited) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        failures_.error(program.string() + "\n deadline", "The command " + program.string() + " was ended: it had not finished after " + seconds(deadline_));
    }
    if (output >= 0) ::close(output);
    if (pidFd >= 0) ::close(pidFd);
    result.terminationStatus = exitStatus(status);
    return result;
}

}  // namespace tilio
