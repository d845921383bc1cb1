#include "Platform/Processes/DetachedProcess.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tilio {
namespace {

// What the intermediate and the final process report through the pipe.
struct Report {
    char tag;  // 'P': pid of the started process, 'E': errno of a failed step
    int value;
};

void writeReport(int fd, char tag, int value) {
    const Report report{tag, value};
    // A single small write to a pipe is atomic; nothing else can be done on failure here.
    [[maybe_unused]] auto written = ::write(fd, &report, sizeof report);
}

// Nothing of ours but the standard streams reaches the started program. Only
// async-signal-safe calls: this runs between fork and exec.
void markDescriptorsCloseOnExec() {
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    long limit = ::sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < limit; ++fd) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace

// Between fork and exec only async-signal-safe calls are made.
Result<pid_t> DetachedProcess::start(std::vector<std::string> arguments, std::vector<std::string> environment) {
    if (arguments.empty()) return Result<pid_t>::failure("Nothing to start");
    const std::string path = arguments.front();
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipeFDs[2];
    if (::pipe2(pipeFDs, O_CLOEXEC) != 0)
        return Result<pid_t>::failure(std::string("Could not create a pipe: ") + std::strerror(errno));

    const pid_t intermediate = ::fork();
    if (intermediate < 0) {
        const int error = errno;
        ::close(pipeFDs[0]);
        ::close(pipeFDs[1]);
        return Result<pid_t>::failure(std::string("Could not start a process: ") + std::strerror(error));
    }
    if (intermediate == 0) {
        ::close(pipeFDs[0]);
        ::setsid();
        const pid_t started = ::fork();
        if (started < 0) {
            writeReport(pipeFDs[1], 'E', errno);
            ::_exit(1);
        }
        if (started > 0) {
            writeReport(pipeFDs[1], 'P', started);
            ::_exit(0);
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGCHLD, SIG_DFL);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            if (devNull != STDIN_FILENO) ::close(devNull);
        }
        if (::chdir("/") != 0) {
            // Keep the inherited folder.
        }
        markDescriptorsCloseOnExec();
        ::execve(argv[0], argv.data(), envp.data());
        writeReport(pipeFDs[1], 'E', errno);
        ::_exit(127);
    }

    ::close(pipeFDs[1]);
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t started = 0;
    int failure = 0;
    Report report{};
    for (;;) {
        const auto got = ::read(pipeFDs[0], &report, sizeof report);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof report)) break;  // end of file: exec succeeded or everyone is gone
        if (report.tag == 'P') started = report.value;
        if (report.tag == 'E') failure = report.value;
    }
    ::close(pipeFDs[0]);
    if (failure != 0)
        return Result<pid_t>::failure("Could not start " + path + ": " + std::strerror(failure));
    if (started <= 0) return Result<pid_t>::failure("Could not start " + path);
    return started;
}

}  // namespace tilio
