#pragma once

#include <string>

namespace tilio {

// Why the helper did not do what it was asked. The description is what the
// program receives and shows.
struct HelperError {
    enum class Kind { rejectedPath, consoleUserUnavailable, fileSystem };

    static constexpr const char* notInApplications = "Only apps inside /Applications can be moved by the helper.";
    static constexpr const char* notAnApplication = "Only .app bundles can be moved by the helper.";
    static constexpr const char* bundleMissing = "The requested app bundle does not exist.";
    static constexpr const char* outsideHome =
        "Only data inside the active user's home directory can be removed by the helper.";
    static constexpr const char* outsideCleanupScope =
        "The requested data path is outside Tilio's uninstall cleanup scope.";
    static constexpr const char* consoleUserUnavailableText = "Could not determine the active user Trash location.";
    // A folder on the way to the item was replaced (for instance by a link) after it was checked.
    static constexpr const char* pathChanged = "The folder holding the item changed while it was being checked.";

    Kind kind = Kind::rejectedPath;
    std::string message;  // rejectedPath, fileSystem
    int code = 0;         // errno for fileSystem

    static HelperError rejected(std::string text) { return {Kind::rejectedPath, std::move(text), 0}; }
    static HelperError consoleUserUnavailable() { return {Kind::consoleUserUnavailable, {}, 0}; }
    static HelperError fileSystem(std::string text, int code) { return {Kind::fileSystem, std::move(text), code}; }

    std::string description() const { return kind == Kind::consoleUserUnavailable ? consoleUserUnavailableText : message; }
    std::string domain() const { return kind == Kind::fileSystem ? "POSIX" : "HelperError"; }
    int logCode() const { return kind == Kind::fileSystem ? code : static_cast<int>(kind); }
};

}  // namespace tilio
