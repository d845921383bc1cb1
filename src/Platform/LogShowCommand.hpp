#pragma once

#include <filesystem>

#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

// Stands in for the system's log command over our own log files:
//   log show --style compact [--info] [--debug] --last <N>[s|m|h|d] --predicate 'subsystem == "<name>"'
// prints the matching entries of the log file and its rotated predecessors,
// oldest first, one line each; nothing when none match. What it says of a
// failure is its standard error.
class LogShowCommand final : public CommandRunner {
public:
    static constexpr const char* executablePath = "/usr/bin/log";

    explicit LogShowCommand(std::filesystem::path logFile, const Clock& clock = SystemClock::shared(),
                            int rotatedFiles = 3);

    Result<CommandOutput> run(const std::string& executable, const std::vector<std::string>& arguments) override;

private:
    std::filesystem::path logFile_;
    const Clock& clock_;
    int rotatedFiles_;
};

}  // namespace tilio
