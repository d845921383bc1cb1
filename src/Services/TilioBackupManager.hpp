#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Models/TilioBackupDocument.hpp"
#include "Models/TilioBackupImportResult.hpp"
#include "Platform/Result.hpp"

namespace tilio {

class ApplicationScanner;
class Scheduler;
class TilioDatabase;
class UserDefaults;

// Turns the layout and the settings into a backup document and back. An
// import binds every application of the backup to one installed here, drops
// and names the missing ones, and changes nothing unless the new layout was
// written: layout first, then the custom image, the settings and the reload.
class TilioBackupManager {
public:
    // Where export and import read and write; the defaults are the program's own.
    struct Environment {
        UserDefaults* defaults = nullptr;          // UserDefaults::standard()
        TilioDatabase* database = nullptr;        // the layout file of UserFolders::current()
        const ApplicationScanner* scanner = nullptr;  // the standard application folders
        Scheduler* scheduler = nullptr;           // Scheduler::main()
    };

    // The installed applications by bundle identifier and by path; the
    // later of two with the same key wins. `items` must outlive the index.
    struct LocalApplicationIndex {
        std::unordered_map<std::string_view, const LaunchItem*> byBundleIdentifier;
        std::unordered_map<std::string_view, const LaunchItem*> bySourcePath;
        explicit LocalApplicationIndex(const std::vector<LaunchItem>& items);
        // The installed application a backup item names, or, for an absolute
        // path that exists but was not scanned, one made in `made` from the bundle there.
        const LaunchItem* match(const LaunchItem& item, std::optional<LaunchItem>& made) const;
    };

    struct ReconciledPages {
        std::vector<LaunchPage> pages;
        std::vector<std::string> missingApplicationNames;
    };

    // How many arrangements replaced by imports stay beside the layout file.
    static constexpr std::size_t keptLayoutsBeforeImport = 5;

    static std::string appVersion();
    static TilioBackupPreferences currentPreferences(const UserDefaults& defaults);

    static Status exportBackup(const std::filesystem::path& destination, const Environment& environment);
    static Status exportBackup(const std::filesystem::path& destination) { return exportBackup(destination, Environment()); }

    // `done` runs on the main queue; its error message is what the user is shown.
    static void importBackup(const std::filesystem::path& source,
                             std::function<void(Result<TilioBackupImportResult>)> done,
                             const Environment& environment);
    static void importBackup(const std::filesystem::path& source,
                             std::function<void(Result<TilioBackupImportResult>)> done) {
        importBackup(source, std::move(done), Environment());
    }

    static ReconciledPages reconcilePages(std::vector<LaunchPage> pages, const LocalApplicationIndex& index);
    static void removeItemsWithMissingParents(std::vector<LaunchItem>& items);
    static void compactSortOrder(std::vector<LaunchItem>& items);
    // A page's items, compacted, cut into pages of at most 35 visible root
    // items in display order, each root taking everything below it along.
    static std::vector<std::vector<LaunchItem>> splitIntoPages(std::vector<LaunchItem> items);
    // Writes the preferences to the settings; `customImagePath` empty when the backup had no image.
    static void apply(const TilioBackupPreferences& preferences, const std::string& customImagePath,
                      UserDefaults& defaults);
};

}  // namespace tilio
