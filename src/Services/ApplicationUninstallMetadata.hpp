#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tilio {

// What an application's data would be named after, read from its bundle:
// its own and its embedded programs' bundle identifiers, its names, and the
// vendor and product words of those identifiers. Names are sanitised to
// single path components that cannot climb out of a folder.
struct ApplicationUninstallMetadata {
    std::set<std::string> bundleIdentifiers;  // exact case
    std::set<std::string> appNames;
    std::set<std::string> vendorNames;
    std::set<std::string> productNames;

    // Reads the bundle (never writes); unreadable parts contribute nothing.
    static ApplicationUninstallMetadata make(const std::string& mainBundleIdentifier,
                                             const std::filesystem::path& appURL);

    // At least three "."-separated pieces, none empty, each of letters,
    // numbers (any script) and "-".
    static bool isWellFormedBundleIdentifier(std::string_view identifier);
    // (vendor, product): the second and the last piece, each at least three
    // characters of letters, numbers, "-" and "_".
    static std::optional<std::pair<std::string, std::string>> bundleTokens(std::string_view identifier);
    // The name, its forms without spaces or with "-" or "_" for them, and the
    // lower-cased and capitalised form of each.
    static std::set<std::string> pathComponentVariants(std::string_view name);
    static std::set<std::string> sanitizedPathComponents(const std::set<std::string>& names);
    // Whether an Info.plist inside the bundle describes an embedded XPC
    // service, extension or login item.
    static bool shouldCollectEmbeddedInfoPlist(const std::filesystem::path& infoPlist,
                                               const std::filesystem::path& appURL);
    // An embedded identifier belongs to the application when it extends the
    // main identifier ("<main>.") or, sharing all its labels but the last, has a
    // last label that begins with the main one's (com.acme.Editor, com.acme.EditorHelper).
    static bool isOwnEmbeddedIdentifier(std::string_view embedded, std::string_view mainIdentifier);

    // The name with its spaces removed, replaced by "-", and replaced by "_".
    static std::array<std::string, 3> spaceForms(std::string_view name);
    // Case changes used for names, the same in every locale.
    static std::string lowercased(std::string_view text);
    static std::string capitalized(std::string_view text);
};

}  // namespace tilio
