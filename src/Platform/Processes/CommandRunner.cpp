#include "Platform/Processes/CommandRunner.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <utility>

#include "Platform/Logger.hpp"
#include "Platform/Processes/LaunchEnvironment.hpp"

namespace tilio {

namespace {

Result<CommandOutput> notStarted(std::string message) {
    Logger::shared().error("Processes", message);
    return Result<CommandOutput>::failure(std::move(message));
}

}  // namespace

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

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    auto environment = LaunchEnvironment::forProcesses();
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        return notStarted("The command " + program.string() + " could not be started: " + std::strerror(spawnError));
    }

    // Read to the end first, so a large output cannot block the command.
    CommandOutput result;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.terminationStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace tilio
