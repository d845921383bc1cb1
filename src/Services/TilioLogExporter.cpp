/*
 * Runs the system log tool for the program's subsystem over the last fifteen minutes and writes
 * its output, behind a short header, atomically to the given file. A launch failure is passed on
 * as it is. A nonzero exit becomes a TilioLogExportError built from the tool's error text.
 */
#include "Services/TilioLogExporter.hpp"

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Date.hpp"
#include "Platform/Logger.hpp"
#include "Platform/LogShowCommand.hpp"
#include "Platform/Processes/ToolMessageLog.hpp"
#include "Platform/Text/Utf8.hpp"

namespace tilio {

std::string TilioLogExportError::description() const {
    // An empty output gives just the bare sentence, with no trailing colon.
    return output.empty() ? "Log export failed." : "Log export failed: " + output;
}

const std::vector<std::string>& TilioLogExporter::commandArguments() {
    static const std::vector<std::string> arguments{
        "show", "--style", "compact", "--info", "--debug", "--last", "15m", "--predicate",
        std::string("subsystem == \"") + Logger::programSubsystem + "\""};
    return arguments;
}

Status TilioLogExporter::exportAppLog(const std::filesystem::path& destination, bool debugLoggingEnabled,
                                      CommandRunner& runner, const Clock& clock) {
    auto launched = runner.run(LogShowCommand::executablePath, commandArguments());
    if (!launched) return Status(launched.error());
    // Text that is not valid UTF-8 counts as empty. A successful run with such output therefore
    // writes "No matching log entries found."
    const auto readable = [](const std::string& text) { return isValidUtf8(text) ? text : std::string(); };
    std::string output = readable(launched->output);
    if (launched->terminationStatus != 0) {
        std::string said = readable(ToolMessageLog::quoted(launched->errorOutput));
        // If standard error was empty, or became empty because it was not valid UTF-8, standard
        // output is quoted instead.
        if (said.empty()) said = ToolMessageLog::quoted(output);
        return Status::failure(TilioLogExportError{std::move(said)}.description());
    }

    std::string text;
    text += "Tilio Debug Log\n";
    text += "Exported At: " + Date::now(clock).iso8601() + "\n";
    text += std::string("Debug Enabled: ") + (debugLoggingEnabled ? "true" : "false") + "\n";
    text += "Range: last 15 minutes\n";
    text += "Levels: info, debug, default\n";
    text += "Included Logs: Tilio app logs\n";
    text += "\n";
    text += output.empty() ? std::string("No matching log entries found.") : output;
    return AtomicFile::write(destination, text);
}

Status TilioLogExporter::exportAppLog(const std::filesystem::path& destination, bool debugLoggingEnabled) {
    LogShowCommand command(Logger::shared().file());
    return exportAppLog(destination, debugLoggingEnabled, command);
}

}  // namespace tilio
