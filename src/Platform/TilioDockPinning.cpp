#include "Platform/TilioDockPinning.hpp"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/Processes/LaunchAtLogin.hpp"

namespace tilio {

namespace {

constexpr const char* logCategory = "Dock";
constexpr const char* schema = "org.gnome.shell";
constexpr const char* favoritesKey = "favorite-apps";

std::string gsettingsProgram() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path && *path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        std::error_code ec;
        auto candidate = std::filesystem::path(folder) / "gsettings";
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

}  // namespace

std::optional<std::vector<std::string>> TilioDockPinning::GSettingsFavorites::parseList(const std::string& text) {
    std::string_view rest = text;
    auto skipSpace = [&] {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n' || rest.front() == '\t')) rest.remove_prefix(1);
    };
    skipSpace();
    if (rest.starts_with("@as")) rest.remove_prefix(3);
    skipSpace();
    if (!rest.starts_with('[')) return std::nullopt;
    rest.remove_prefix(1);
    std::vector<std::string> entries;
    for (;;) {
        skipSpace();
        if (rest.starts_with(']')) break;
        if (!entries.empty()) {
            if (!rest.starts_with(',')) return std::nullopt;
            rest.remove_prefix(1);
            skipSpace();
        }
        if (rest.empty() || (rest.front() != '\'' && rest.front() != '"')) return std::nullopt;
        const char quote = rest.front();
        rest.remove_prefix(1);
        std::string entry;
        while (!rest.empty() && rest.front() != quote) {
            if (rest.front() == '\\' && rest.size() > 1) rest.remove_prefix(1);
            entry += rest.front();
            rest.remove_prefix(1);
        }
        if (rest.empty()) return std::nullopt;
        rest.remove_prefix(1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string TilioDockPinning::GSettingsFavorites::formatList(const std::vector<std::string>& entries) {
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) text += ", ";
        text += '\'';
        for (char c : entries[i]) {
            if (c == '\'' || c == '\\') text += '\\';
            text += c;
        }
        text += '\'';
    }
    return text + "]";
}

std::optional<std::vector<std::string>> TilioDockPinning::GSettingsFavorites::read() const {
    const std::string program = gsettingsProgram();
    if (program.empty()) return std::nullopt;
    auto output = runner_.run(program, {"get", schema, favoritesKey});
    // No such schema: this desktop keeps no favourites list.
    if (!output || output->terminationStatus != 0) return std::nullopt;
    return parseList(output->output);
}

bool TilioDockPinning::GSettingsFavorites::write(const std::vector<std::string>& entries) {
    const std::string program = gsettingsProgram();
    if (program.empty()) return false;
    auto output = runner_.run(program, {"set", schema, favoritesKey, formatList(entries)});
    if (output && output->terminationStatus == 0) return true;
    Logger::shared().error(logCategory, "The desktop's favourites could not be changed: " +
                                            (output ? output->output : output.error().message));
    return false;
}

TilioDockPinning::TilioDockPinning(std::filesystem::path applicationsFolder, std::filesystem::path program,
                                   std::shared_ptr<Favorites> favorites)
    : folder_(std::move(applicationsFolder)), program_(std::move(program)), favorites_(std::move(favorites)) {}

TilioDockPinning TilioDockPinning::standard() {
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        data = xdg;
    else
        data = UserFolders::current().home() / ".local/share";
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    static ProcessCommandRunner runner;
    return TilioDockPinning(data / "applications", error ? std::filesystem::path("Tilio") : program,
                            std::make_shared<GSettingsFavorites>(runner));
}

std::string TilioDockPinning::entryText(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tilio\n"
           "Comment=Full-screen application launcher\n"
           "Exec=" + LaunchAtLogin::execArgument(program) + "\n"
           "Icon=com.brenvik.Tilio\n"
           "Categories=Utility;\n"
           "StartupNotify=false\n";
}

bool TilioDockPinning::isTilioAppPinned() const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(entryPath(), ec)) return false;
    auto listed = favorites_ ? favorites_->read() : std::nullopt;
    if (!listed) return true;
    for (const auto& entry : *listed)
        if (entry == desktopEntryName) return true;
    return false;
}

void TilioDockPinning::pinTilioAppIfNeeded() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(entryPath(), ec)) {
        auto written = AtomicFile::write(entryPath(), entryText(program_), true, 0644);
        if (!written) {
            Logger::shared().error(logCategory, "The desktop entry could not be installed: " + written.error().message);
            return;
        }
    }
    auto listed = favorites_ ? favorites_->read() : std::nullopt;
    if (!listed) return;
    for (const auto& entry : *listed)
        if (entry == desktopEntryName) return;
    listed->push_back(desktopEntryName);
    favorites_->write(*listed);
}

}  // namespace tilio
