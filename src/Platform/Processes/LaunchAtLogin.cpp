/*
 * Turns starting at login on and off by writing or removing a desktop entry in an autostart
 * folder. `standard` picks the folder from `XDG_CONFIG_HOME` or `~/.config` and the program from
 * the running executable's link. `setEnabled(true)` writes the text built by `entryText`, and
 * `setEnabled(false)` deletes the entry. `isEnabled` reads the entry back and honours the keys
 * that turn an existing entry off.
 */
#include "Platform/Processes/LaunchAtLogin.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/DesktopEntry.hpp"
#include "Platform/Files/UserFolders.hpp"

namespace tilio {

namespace {
// Caps how much of an entry `isEnabled` reads.
constexpr std::size_t maxLoginEntryBytes = 1 << 20;
}

LaunchAtLogin::LaunchAtLogin(std::filesystem::path autostartFolder, std::filesystem::path program)
    : folder_(std::move(autostartFolder)), program_(std::move(program)) {}

// `XDG_CONFIG_HOME` is used only when it is set, non-empty and absolute.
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
    // If the link cannot be read, the program is named by the bare word "Tilio" instead.
    if (error) return "Tilio";
    constexpr std::string_view deleted = " (deleted)";
    const std::string text = program.string();
    // On Linux, a link to a file that has since been removed reads with " (deleted)" appended. For
    // example, "/opt/t/tilio (deleted)" becomes "/opt/t/tilio".
    if (!text.ends_with(deleted)) return program;
    // A path that really ends so names the very file that runs.
    struct stat running {}, named {};
    // Following the link and naming the path directly reach the same device and inode only when
    // the suffix is part of the file's real name.
    if (::stat(executableLink.c_str(), &running) == 0 && ::stat(text.c_str(), &named) == 0 &&
        running.st_dev == named.st_dev && running.st_ino == named.st_ino)
        return program;
    return text.substr(0, text.size() - deleted.size());
}

Result<std::string> LaunchAtLogin::entryText(const std::filesystem::path& program) {
    auto exec = DesktopEntry::execArgument(program);
    if (!exec) return Result<std::string>::failure(exec.error().message);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tilio\n"
           "Exec=" + *exec + " " + launchedAtLoginArgument + "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool LaunchAtLogin::isEnabled() const {
    auto text = AtomicFile::read(entryPath(), maxLoginEntryBytes);
    if (!text) return false;
    // A missing or unreadable entry counts as off, as does one with `Hidden=true` or
    // `X-GNOME-Autostart-enabled=false`.
    return DesktopEntry::value(*text, "Hidden") != "true" &&
           DesktopEntry::value(*text, "X-GNOME-Autostart-enabled") != "false";
}

Status LaunchAtLogin::setEnabled(bool enabled) {
    if (enabled) {
        auto text = entryText(program_);
        if (!text) return Status::failure(text.error().message);
        return AtomicFile::write(entryPath(), *text, true, 0644);
    }
    std::error_code error;
    // Removing an entry that is not there sets no error, so disabling twice still succeeds.
    std::filesystem::remove(entryPath(), error);
    if (error) return Status::failure("Cannot remove " + entryPath().string() + ": " + error.message());
    return Status::success();
}

}  // namespace tilio
