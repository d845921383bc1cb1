/*
 * The catalogue's entries are plain English texts, and each one serves both as the text shown in
 * English and as the key looked up in every language's Localizable.strings. Changing an entry's
 * wording therefore changes its key, and each table must be given the same new key. Otherwise the
 * lookup misses and the English text is shown. Entries containing "%@" or "%d" are meant for
 * TilioL10n::localizedFormat. The allCases array lists every entry in declaration order, and its
 * declared size must equal the number of entries. A larger size pads it with empty views, and
 * adding a key without raising the size fails to compile.
 */
#pragma once

#include <array>
#include <string_view>

namespace tilio {

// The catalogue of core interface texts. Each entry's value is its English
// text, which is also its key in the string tables.
struct TilioL10nKey {
    // Keys match the table exactly, including case and punctuation, so "General" and "general"
    // would be two different entries.
    static constexpr std::string_view general = "General";
    static constexpr std::string_view appearance = "Appearance";
    static constexpr std::string_view hiddenApps = "Hidden Apps";
    static constexpr std::string_view advanced = "Advanced";
    static constexpr std::string_view about = "About";
    static constexpr std::string_view helpCenter = "Help Center";
    // "%@" takes a text argument. A translation whose placeholders differ from this English text
    // is dropped in favour of the filled English text.
    static constexpr std::string_view versionAvailable = "Version %@ available";
    static constexpr std::string_view language = "Language";
    static constexpr std::string_view appLanguage = "App language";
    static constexpr std::string_view appLanguageDescription = "Choose the display language used by Tilio.";
    // localizedTitle looks up this same text for the system choice in the language picker.
    static constexpr std::string_view system = "System";
    static constexpr std::string_view searchApplications = "Search Applications";
    static constexpr std::string_view settings = "Settings";
    static constexpr std::string_view open = "Open";
    static constexpr std::string_view rename = "Rename";
    static constexpr std::string_view showInFinder = "Show in Finder";
    static constexpr std::string_view hideApp = "Hide App";
    // The three ASCII dots are part of the key, so a table entry written with a single ellipsis
    // character would not match it.
    static constexpr std::string_view uninstallAppEllipsis = "Uninstall App...";
    // This entry, uninstallNamedQuestion and uninstall differ only by "%@" and "?", which makes
    // them three separate keys with separate translations.
    static constexpr std::string_view uninstallNamed = "Uninstall %@";
    static constexpr std::string_view uninstallNamedQuestion = "Uninstall %@?";
    static constexpr std::string_view uninstallWarning = "This will delete the app and its related data from this Mac.";
    static constexpr std::string_view scanningRelatedData = "Scanning related app data...";
    static constexpr std::string_view appData = "App Data";
    static constexpr std::string_view app = "App";
    static constexpr std::string_view total = "Total";
    static constexpr std::string_view items = "Items";
    static constexpr std::string_view noMatchingData = "No matching bundle-id user data found.";
    static constexpr std::string_view cancel = "Cancel";
    static constexpr std::string_view done = "Done";
    static constexpr std::string_view uninstall = "Uninstall";
    static constexpr std::string_view uninstalling = "Uninstalling...";
    // Filled with the removed item's name, as with the other "%@" entries.
    static constexpr std::string_view uninstalledNamed = "Uninstalled %@";
    static constexpr std::string_view uninstalledWithIssues = "Uninstalled with issues";
    static constexpr std::string_view uninstallSucceeded = "The app and confirmed user data were removed from this Mac.";
    static constexpr std::string_view uninstallPartlyFailed = "The app was removed, but some app data could not be deleted.";
    static constexpr std::string_view failedRemovals = "Failed removals";
    static constexpr std::string_view fullDiskAccessRequired = "Full Disk Access required";
    // This entry's key runs over two source lines but is one string, and the table entry must
    // repeat it whole.
    static constexpr std::string_view fullDiskAccessInstructions =
        "Allow Tilio in Privacy & Security > Full Disk Access, then retry these sandbox data items.";
    static constexpr std::string_view sandboxDataHint = "Some sandbox data may require Full Disk Access.";
    static constexpr std::string_view requiresPermission = "Requires Permission";
    static constexpr std::string_view setUpUninstallerPermissions = "Set Up Uninstaller Permissions";
    static constexpr std::string_view setUpUninstallerFirst = "Set up Tilio Uninstaller before uninstalling apps.";
    static constexpr std::string_view grantPermission = "Grant Permission";
    static constexpr std::string_view openFullDiskAccess = "Open Full Disk Access";
    static constexpr std::string_view retryFailedItems = "Retry Failed Items";
    static constexpr std::string_view retrying = "Retrying...";
    // "%d" takes an integer Argument. Given text instead, format writes that text as it stands.
    static constexpr std::string_view andMore = "And %d more.";
    // "%@" receives the name of the item that could not be removed.
    static constexpr std::string_view unableToUninstall = "Unable to uninstall %@";

    // Every entry, in declaration order.
    static constexpr std::array<std::string_view, 48> allCases{
        general, appearance, hiddenApps, advanced, about, helpCenter, versionAvailable, language, appLanguage,
        appLanguageDescription, system, searchApplications, settings, open, rename, showInFinder, hideApp,
        uninstallAppEllipsis, uninstallNamed, uninstallNamedQuestion, uninstallWarning, scanningRelatedData, appData,
        app, total, items, noMatchingData, cancel, done, uninstall, uninstalling, uninstalledNamed,
        uninstalledWithIssues, uninstallSucceeded, uninstallPartlyFailed, failedRemovals, fullDiskAccessRequired,
        fullDiskAccessInstructions, sandboxDataHint, requiresPermission, setUpUninstallerPermissions,
        setUpUninstallerFirst, grantPermission, openFullDiskAccess, retryFailedItems, retrying, andMore,
        unableToUninstall};
};

}  // namespace tilio
