#include "Platform/Processes/LaunchAtLogin.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/UserFolders.hpp"

namespace tilio {

// The entry format escapes quote, backtick, dollar and backslash inside
// quotes, then backslash again as a string value, and doubles a percent sign.
std::string LaunchAtLogin::execArgument(const std::filesystem::path& program) {
    std::string quoted = "\"";
    for (char c : program.string()) {
        // Line breaks and tabs as the file's string escapes, so no line of the value starts a key.
        if (c == '\n' || c == '\t' || c == '\r') {
            quoted += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
            continue;
        }
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '\\') quoted += "\\\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

LaunchAtLogin::LaunchAtLogin(std::filesystem::path autostartFolder, std::filesystem::path program)
    : folder_(std::move(autostartFolder)), program_(std::move(program)) {}

LaunchAtLogin LaunchAtLogin::standard() {
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        config = xdg;
    else
        config = UserFolders::current().home() / ".config";
    return LaunchAtLogin(config / "autostart", installedProgram());
}

std::filesystem::path LaunchAtLogin::installedProgram(const std::filesystem::path& executableLink) {
    std::error_code error;
    auto program = std::filesystem::read_symlink(executableLink, error);
    if (error) return "Tilio";
    constexpr std::string_view deleted = " (deleted)";
    const std::string text = program.string();
    if (!text.ends_with(deleted)) return program;
    // A path that really ends so names the very file that runs.
    struct stat running {}, named {};
    if (::stat(executableLink.c_str(), &running) == 0 && ::stat(text.c_str(), &named) == 0 &&
        running.st_dev == named.st_dev && running.st_ino == named.st_ino)
        return program;
    return text.substr(0, text.size() - deleted.size());
}

std::string LaunchAtLogin::entryText(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tilio\n"
           "Exec=" + execArgument(program) + " " + launchedAtLoginArgument + "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool LaunchAtLogin::isEnabled() const {
    std::ifstream in(entryPath());
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

Status LaunchAtLogin::setEnabled(bool enabled) {
    if (enabled) return AtomicFile::write(entryPath(), entryText(program_), true, 0644);
    std::error_code error;
    std::filesystem::remove(entryPath(), error);
    if (error) return Status::failure("Cannot remove " + entryPath().string() + ": " + error.message());
    return Status::success();
}

}  // namespace tilio
