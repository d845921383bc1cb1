#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Result.hpp"

namespace tilio {

// What a finished command printed (standard output and standard error in
// arrival order) and how it ended.
struct CommandOutput {
    int terminationStatus = 0;
    std::string output;
};

// Runs a command with an argument vector, never through a shell.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // `executable` is a full path or a bare name looked up along $PATH. Fails
    // only when the command cannot be started.
    virtual Result<CommandOutput> run(const std::string& executable, const std::vector<std::string>& arguments) = 0;

    // The executable file a bare `name` (no "/") names along $PATH, whose
    // folders that are not absolute are passed over; none when there is none.
    static std::optional<std::filesystem::path> find(const std::string& name);
};

// Starts a real process, with the environment the program was started with
// (`LaunchEnvironment`). A bare name is started from where $PATH finds it, a
// path only when it is absolute: never anything from the working folder. A
// command that cannot be started is logged.
class ProcessCommandRunner final : public CommandRunner {
public:
    Result<CommandOutput> run(const std::string& executable, const std::vector<std::string>& arguments) override;
};

}  // namespace tilio
