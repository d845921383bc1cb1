#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/OnceLog.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// What a finished command printed (standard output and standard error in
// arrival order) and how it ended.
struct CommandOutput {
    int terminationStatus = 0;
    std::string output;
    bool endedAtDeadline = false;  // it was still running, or its output open, at the deadline
};

// Runs a command with an argument vector, never through a shell.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // `executable` is a full path or a bare name looked up along $PATH. Fails
    // only when the command cannot be started. Blocks until the command ends:
    // never call it on the main thread.
    virtual Result<CommandOutput> run(const std::string& executable, const std::vector<std::string>& arguments) = 0;

    // The executable file a bare `name` (no "/") names along $PATH, whose
    // folders that are not absolute are passed over; none when there is none.
    static std::optional<std::filesystem::path> find(const std::string& name);
};

// Starts a real process, with the environment the program was started with
// (`LaunchEnvironment`). A bare name is started from where $PATH finds it, a
// path only when it is absolute: never anything from the working folder.
// The command runs in a process group of its own. When it is still running
// at the deadline, or a process still holds its output open, the deadline
// ends the command and every process of its group; what it printed until then
// is its output. A process that put itself in a session (or a group) of its
// own is left alone, as a daemon must be; one that holds the output open does
// not hold the runner, which still returns at the deadline. A command that
// cannot be started, and one ended at the deadline, is logged, each distinct
// failure once for a runner.
class ProcessCommandRunner final : public CommandRunner {
public:
    static constexpr std::chrono::milliseconds defaultDeadline{2000};

    explicit ProcessCommandRunner(std::chrono::milliseconds deadline = defaultDeadline) : deadline_(deadline) {}

    Result<CommandOutput> run(const std::string& executable, const std::vector<std::string>& arguments) override;

private:
    Result<CommandOutput> notStarted(std::string message);

    std::chrono::milliseconds deadline_;
    OnceLog failures_{"Processes"};
};

}  // namespace tilio
