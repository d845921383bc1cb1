#pragma once

#include <filesystem>
#include <string>

#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Result.hpp"
#include "Platform/Scheduling/Clock.hpp"

namespace tilio {

struct TilioLogExportError {
    std::string output;  // what the failed command wrote on standard error, else on standard output, as quoted: at most 4 KiB
    std::string description() const;
};

// Writes the program's log entries of the last fifteen minutes, with a short
// header, to a file the user chose.
class TilioLogExporter {
public:
    static const std::vector<std::string>& commandArguments();

    // The error's message is what the user is shown.
    static Status exportAppLog(const std::filesystem::path& destination, bool debugLoggingEnabled,
                               CommandRunner& runner, const Clock& clock = SystemClock::shared());
    // Reads the shared logger's file.
    static Status exportAppLog(const std::filesystem::path& destination, bool debugLoggingEnabled);
};

}  // namespace tilio
