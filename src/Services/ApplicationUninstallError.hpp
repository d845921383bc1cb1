#pragma once

#include <filesystem>
#include <string>

namespace tilio {

// The uninstall engine's errors; `errorDescription()` is the text the
// popovers show, built when it is read.
struct ApplicationUninstallError {
    enum class Kind {
        missingApplication,
        protectedSystemApplication,
        trashTimedOut,
        trashFailed,
        unsupportedItem,
        missingBundleIdentifier,
    };

    Kind kind = Kind::unsupportedItem;
    std::filesystem::path appURL;  // every case but the last two
    std::string message;           // trashFailed: already in the interface language

    static ApplicationUninstallError missingApplication(std::filesystem::path url) { return {Kind::missingApplication, std::move(url), {}}; }
    static ApplicationUninstallError protectedSystemApplication(std::filesystem::path url) {
        return {Kind::protectedSystemApplication, std::move(url), {}};
    }
    static ApplicationUninstallError trashTimedOut(std::filesystem::path url) { return {Kind::trashTimedOut, std::move(url), {}}; }
    static ApplicationUninstallError trashFailed(std::filesystem::path url, std::string message) {
        return {Kind::trashFailed, std::move(url), std::move(message)};
    }
    static ApplicationUninstallError unsupportedItem() { return {Kind::unsupportedItem, {}, {}}; }
    static ApplicationUninstallError missingBundleIdentifier() { return {Kind::missingBundleIdentifier, {}, {}}; }

    std::string errorDescription() const;

    bool operator==(const ApplicationUninstallError&) const = default;
};

}  // namespace tilio
