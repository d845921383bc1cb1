#include "Services/TilioLogExporter.hpp"

#include "Platform/AtomicFile.hpp"
#include "Platform/Date.hpp"
#include "Platform/Logger.hpp"
#include "Platform/LogShowCommand.hpp"
#include "Platform/TextServices.hpp"

namespace tilio {

namespace {

bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > n) return false;
        std::uint32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string TilioLogExportError::description() const {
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
    std::string output = isValidUtf8(launched->output) ? launched->output : std::string();
    if (launched->terminationStatus != 0)
        return Status::failure(TilioLogExportError{TextServices::trimmed(output)}.description());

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
