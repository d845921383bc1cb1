/*
 * Parses the helper's arguments in one pass and then checks the combinations. Every option except
 * --install takes the next argument as its value, a later repeat of an option replaces the earlier
 * value, and the requirement file defaults to the installed layout's.
 */
#include "PrivilegedHelper/HelperCommandLine.hpp"

#include "PrivilegedHelper/HelperInstaller.hpp"

namespace tilio {

Result<HelperCommandLine> HelperCommandLine::parse(const std::vector<std::string>& arguments) {
    HelperCommandLine line;
    line.requirementFile = HelperInstaller::layout().requirement;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--install") {
            line.mode = Mode::install;
            continue;
        }
        // An option left at the end with no value fails; for example, {"--socket"} alone gives
        // "Missing value after --socket.".
        if (i + 1 >= arguments.size()) return Result<HelperCommandLine>::failure("Missing value after " + option + ".");
        const std::string& value = arguments[++i];
        if (option == "--requirement") {
            line.requirementFile = value;
        } else if (option == "--log-file") {
            line.logFile = value;
        } else if (option == "--socket") {
            line.socketPath = value;
        } else if (option == "--home") {
            line.home = value;
        } else if (option == "--applications") {
            line.applicationsRoot = value;
        } else if (option == "--ready-fd") {
            try {
                // stoi takes a leading number and throws on text without one or on a value out of
                // int range.
                line.readyFd = std::stoi(value);
            } catch (...) {
                return Result<HelperCommandLine>::failure("--ready-fd needs a descriptor number.");
            }
        } else if (option == "--prefix") {
            line.installPrefix = value;
        } else if (option == "--program") {
            line.clientProgram = value;
        } else {
            return Result<HelperCommandLine>::failure("Unknown option " + option + ".");
        }
    }
    if (line.mode == Mode::install && (line.installPrefix.empty() || line.clientProgram.empty()))
        return Result<HelperCommandLine>::failure("--install needs --prefix and --program.");
    // Example: {"--home", "/h"} without --socket fails here; a --ready-fd left at -1 counts as not
    // given.
    if (!line.socketPath && (line.home || line.applicationsRoot || line.readyFd >= 0))
        return Result<HelperCommandLine>::failure("--home, --applications and --ready-fd need --socket.");
    return line;
}

}  // namespace tilio
