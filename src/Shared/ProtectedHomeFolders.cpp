/*
 * Decides whether a path inside a home folder is one that an uninstall must leave alone. Three
 * lists feed the decision. The fixed home-relative folders match exactly. The launcher's own
 * folders also protect everything under them. The launcher's own files have names built from
 * constants of other components. contains standardizes and case-folds both paths, takes the part
 * of the path after the home and matches it against the lists.
 */
#include "Shared/ProtectedHomeFolders.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "Platform/Files/StandardizedPath.hpp"
#include "Platform/Processes/LaunchAtLogin.hpp"
#include "Platform/TilioDockPinning.hpp"
#include "Platform/UserDefaults.hpp"

namespace tilio {

namespace {

// These entries match only exactly: a path inside one of these folders, such as Documents/report,
// is not protected by this list.
constexpr std::array<std::string_view, 46> kProtected = {
    ".cache", ".config", ".config/autostart", ".gnupg", ".local", ".local/bin", ".local/share",
    ".local/share/Trash", ".local/share/applications", ".local/share/fonts", ".local/share/icons",
    ".local/share/keyrings", ".local/state", ".pki", ".ssh", ".Trash", "Applications", "Desktop", "Documents",
    "Downloads", "Library", "Library/Application Scripts", "Library/Application Support",
    "Library/Application Support/FileProvider", "Library/Autosave Information", "Library/Caches",
    "Library/Containers", "Library/Cookies", "Library/Group Containers", "Library/HTTPStorages",
    "Library/LaunchAgents", "Library/Logs", "Library/Preferences", "Library/Preferences/ByHost",
    "Library/Saved Application State", "Library/SyncedPreferences", "Library/WebKit",
    "Library/WebKit/com.apple.WebKit.WebContent", "Movies", "Music", "Pictures", "Public", "Templates", "Videos",
    ".local/share/Trash/files", ".local/share/Trash/info",
};

// The launcher's own data: protected with everything inside them.
constexpr std::array<std::string_view, 3> kProgramFolders = {
    "Library/Application Support/Tilio",
    "Library/Caches/Tilio",
    "Library/Logs/Tilio",
};

// Folds only the ASCII letters A to Z to lower case; every other byte, including those of UTF-8
// multibyte characters, stays as it is.
std::string folded(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

}  // namespace

std::span<const std::string_view> ProtectedHomeFolders::relativePaths() { return kProtected; }

std::span<const std::string_view> ProtectedHomeFolders::programFolders() { return kProgramFolders; }

std::span<const std::string> ProtectedHomeFolders::programFiles() {
    // A function-local static, built once on the first call, since the names join constants
    // defined elsewhere.
    static const std::array<std::string, 3> files = {
        std::string("Library/Preferences/") + UserDefaults::domain + ".plist",
        std::string(".config/autostart/") + LaunchAtLogin::entryFileName,
        std::string(".local/share/applications/") + TilioDockPinning::desktopEntryName,
    };
    return files;
}

bool ProtectedHomeFolders::contains(const std::filesystem::path& home, const std::filesystem::path& path) {
    const auto homeText = folded(standardizedPath(home));
    const auto pathText = folded(standardizedPath(path));
    if (pathText == homeText) return true;
    // For a home of "/" the prefix is "/" itself, which avoids "//". Otherwise the trailing slash
    // keeps /home/user2 from counting as inside /home/user.
    const auto prefix = homeText == "/" ? homeText : homeText + "/";
    // A path that does not start with the home prefix is not protected by this rule.
    if (pathText.rfind(prefix, 0) != 0) return false;
    const std::string_view relative = std::string_view(pathText).substr(prefix.size());
    // Example: home /home/user and path /home/user/Library/Caches/Tilio/cache.db give the relative
    // text library/caches/tilio/cache.db. It starts with library/caches/tilio/, so the path is
    // protected.
    if (std::any_of(kProgramFolders.begin(), kProgramFolders.end(), [&](std::string_view folder) {
            const auto own = folded(folder);
            return relative == own || relative.rfind(own + "/", 0) == 0;
        }))
        return true;
    const auto named = [&](std::string_view entry) { return folded(entry) == relative; };
    const auto files = programFiles();
    return std::any_of(kProtected.begin(), kProtected.end(), named) || std::any_of(files.begin(), files.end(), named);
}

}  // namespace tilio
