/*
 * Runs external commands without a shell and collects what they print, bounded in both size and
 * time. `find` resolves a bare name along `PATH`. `run` then spawns the command in its own process
 * group with pipes for standard output and error. It polls both pipes, plus a pidfd when one can
 * be opened, until the streams close and the process is reaped. If the deadline passes first, it
 * kills the group. Failures go to the per-runner `OnceLog`, keyed so each distinct one is logged
 * once, and standard error goes to the `ToolMessageLog`.
 */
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

// Returns -1 when the kernel has no `pidfd_open`; `run` then falls back to short poll timeouts to
// notice the exit.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// For example, `exit(3)` gives 3, and a process killed by SIGKILL (9) gives 137.
int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Appends what of `chunk` fits within `bound` bytes of `text`, true when all of it did. The text
// never holds more room than the bound, as growing it by doubling would give it.
bool keep(std::string& text, std::string_view chunk, std::size_t bound) {
    // `text.size()` never exceeds `bound` while this is the only writer, so the subtraction cannot
    // wrap. With `bound` 1048576, text 1048000 and a 65536-byte chunk, 576 bytes are kept.
    const std::string_view kept = chunk.substr(0, bound - text.size());
    if (text.size() + kept.size() > text.capacity()) {
        std::string grown;
        // Capacity doubles but is capped at the bound. With capacity 600 KiB and 700 KiB needed,
        // it becomes min(1 MiB, max(700 KiB, 1200 KiB)) = 1 MiB.
        grown.reserve(std::min(bound, std::max(text.size() + kept.size(), 2 * text.capacity())));
        grown += text;
        text = std::move(grown);
    }
    text += kept;
    return kept.size() == chunk.size();
}

// A whole number of seconds prints as seconds: 2000 gives "2 s" and 1500 gives "1500 ms".
std::string seconds(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

// The message serves as both the `OnceLog` key and its text, so a repeated identical failure is
// logged only once per runner.
Result<CommandOutput> ProcessCommandRunner::notStarted(std::string message) {
    failures_.error(message, message);
    return Result<CommandOutput>::failure(std::move(message));
}

std::optional<std::filesystem::path> CommandRunner::find(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    // An unset or empty `PATH` falls back to "/usr/bin:/bin".
    std::string_view rest(path && *path ? path : "/usr/bin:/bin");
    while (!rest.empty()) {
        const std::string_view folder = rest.substr(0, rest.find(':'));
        // The `min` handles the last entry, which has no ':' after it. For example, "/a::/b"
        // yields "/a", "" and "/b".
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
    // A bare name goes through `find`, an absolute path is used as given, and a relative path
    // containing '/' is refused.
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

    // Standard output and standard error: the read end of each, then the write end.
    int pipes[2][2] = {{-1, -1}, {-1, -1}};
    for (auto& ends : pipes) {
        // `O_CLOEXEC` keeps every pipe end out of the child except the two that are duplicated
        // onto fds 1 and 2. If the second pipe fails, the first pipe's ends are closed below.
        if (::pipe2(ends, O_CLOEXEC) == 0) continue;
        const std::string why = std::strerror(errno);
        for (int fd : {pipes[0][0], pipes[0][1], pipes[1][0], pipes[1][1]})
            if (fd >= 0) ::close(fd);
        return notStarted("The command " + executable + " was not run: cannot create a pipe: " + why);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A group of its own, so that everything it starts can be ended with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of 0 makes the group ID equal to the child's pid, which is what `kill(-pid,
    // …)` relies on later.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    // `const_cast` is needed only because `posix_spawn` takes `char* const[]`; the strings are not
    // changed.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    auto environment = LaunchEnvironment::forProcesses();
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The deadline is taken before spawning on the steady clock, so it covers start-up and is
    // unaffected by changes to wall-clock time.
    const auto deadline = std::chrono::steady_clock::now() + deadline_;
    pid_t pid = 0;
    int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its write ends; otherwise a read would never see end of file after the
    // child exits.
    for (auto& ends : pipes) ::close(ends[1]);
    if (spawnError != 0) {
        for (auto& ends : pipes) ::close(ends[0]);
        return notStarted("The command " + program.string() + " could not be started: " + std::strerror(spawnError));
    }

    // Reads both pipes while it runs, so a large output cannot block it, until both ended and it
    // exited, or the deadline. What goes past a stream's bound is read and dropped.
    CommandOutput result;
    struct Stream {
        int fd;
        std::string& text;
        std::size_t bound;
        bool cut = false;
    };
    Stream streams[] = {{pipes[0][0], result.output, maxOutputBytes},
                        {pipes[1][0], result.errorOutput, maxErrorOutputBytes}};
    const auto anyOpen = [&] { return streams[0].fd >= 0 || streams[1].fd >= 0; };
    // The pidfd becomes readable when the process exits, so `poll` wakes on exit even while the
    // pipes stay open.
    int pidFd = openPidFd(pid);
    bool exited = false;
    int status = 0;
    // Non-blocking, and retried on EINTR. `exited` is set only once `waitpid` returns this pid,
    // which fills `status`.
    auto reap = [&] {
        pid_t waited;
        while ((waited = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (waited == pid) exited = true;
    };
    char buffer[65536];
    while (anyOpen() || !exited) {
        // Rounding up keeps a sub-millisecond remainder from becoming a 0 timeout and ending the
        // loop early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[3];
        Stream* polled[2];
        nfds_t count = 0;
        for (auto& stream : streams) {
            if (stream.fd < 0) continue;
            polled[count] = &stream;
            fds[count++] = {stream.fd, POLLIN, 0};
        }
        const nfds_t streamCount = count;
        // The pidfd goes after the streams, so only indices below `streamCount` map to entries of
        // `polled`.
        if (!exited && pidFd >= 0) fds[count++] = {pidFd, POLLIN, 0};
        // Without a process descriptor the end of a command that closed its pipes is looked for now and then.
        const int timeout = !exited && pidFd < 0 ? int(std::min<long long>(left.count(), 10)) : int(left.count());
        if (::poll(fds, count, timeout) < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < streamCount; ++i) {
            // POLLHUP and POLLERR also land here. The `read` then returns 0 or fails, and the
            // stream is closed.
            if (fds[i].revents == 0) continue;
            Stream& stream = *polled[i];
            ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
            if (n > 0) {
                // Once a stream is cut, its data is still read and thrown away so the writer never
                // blocks on a full pipe.
                if (!stream.cut) stream.cut = !keep(stream.text, {buffer, static_cast<std::size_t>(n)}, stream.bound);
            } else if (n == 0 || errno != EINTR) {
                ::close(stream.fd);
                stream.fd = -1;
            }
        }
        if (!exited) reap();
    }
    // Reached after the deadline and also after a failed `poll`; both end the command the same
    // way.
    if (anyOpen() || !exited) {
        result.endedAtDeadline = true;
        ::kill(-pid, SIGKILL);
        if (!exited) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // Keyed by program plus a suffix, so each program's deadline failure is logged once per
        // runner.
        failures_.error(program.string() + "\n deadline", "The command " + program.string() + " was ended: it had not finished after " + seconds(deadline_));
    }
    for (const auto& stream : streams)
        if (stream.fd >= 0) ::close(stream.fd);
    if (pidFd >= 0) ::close(pidFd);
    result.terminationStatus = exitStatus(status);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Only a cut on standard output is reported; standard error is trimmed silently.
    result.outputCut = streams[0].cut;
    if (result.outputCut)
        failures_.error(program.string() + "\n cut", "The command " + program.string() + " printed more than " +
                                                         std::to_string(maxOutputBytes >> 20) +
                                                         " MiB on standard output: only its start was read");
    // Standard error is passed on whatever the exit status.
    messages_.logErrorOutput(program.string(), result.errorOutput);
    return result;
}

}  // namespace tilio
