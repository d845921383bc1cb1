#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/OnceLog.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// What a finished command printed and how it ended. Every member has a default,
// so that an initialisation may name only the members it sets.
struct CommandOutput {
    int terminationStatus = 0;      // the exit status; 128 + the signal for a command a signal ended
    std::string output{};           // standard output only, as far as the runner keeps it
    std::string errorOutput{};      // standard error, as far as the runner keeps it
    bool endedAtDeadline = false;   // it was still running, or an output of it open, at the deadline
    int signal = 0;                 // the signal that ended it; 0 when it exited
    bool outputCut = false;         // standard output went on past what is kept: `output` is its start only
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
// The command runs in a process group of its own, its standard output and
// standard error on pipes of their own, read while it runs to their end: it
// keeps the first maxOutputBytes of standard output (`outputCut` when there
// was more) and the first maxErrorOutputBytes of standard error, and drops the
// rest, so that a tool that writes without end neither blocks nor fills the
// program's memory. When it is still running at the deadline, or a process
// still holds either pipe open, the deadline ends the command and every
// process of its group; what it printed until then is its output. A process
// that put itself in a session (or a group) of its own is left alone, as a
// daemon must be; one that holds a pipe open does not hold the runner, which
// still returns at the deadline. A command that cannot be started, one ended
// at the deadline and one whose standard output was cut are logged, each
// distinct failure once for a runner; what a command wrote on standard error
// goes to a ToolMessageLog, the program's shared one unless given another.
class ProcessCommandRunner final : public CommandRunner {
public:
    static constexpr std::chrono::milliseconds defaultDeadline{2000};
    // Far more than any answer a desktop tool gives.
    static constexpr std::size_t maxOutputBytes = std::size_t(1) << 20;
    static constexpr std::size_t maxErrorOutputBytes = std::size_t(64) << 10;

    explicit ProcessCommandRunner(std::chrono::milliseconds deadline = defaultDeadline,
                                  ToolMessageLog& messages = ToolMessageLog::shared())
        : deadline_(deadline), messages_(messages) {}

    Result<CommandOutput> run(const std::string& executable, const std::vector<std::string>& arguments) override;

private:
    Result<CommandOutput> notStarted(std::string message);

    std::chrono::milliseconds deadline_;
    ToolMessageLog& messages_;
    OnceLog failures_{"Processes"};
};

}  // namespace tilio
