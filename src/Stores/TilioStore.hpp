#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LaunchItemTextCache.hpp"
#include "Models/LaunchPage.hpp"
#include "Models/TilioLaunchSort.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Services/ApplicationDirectoryMonitor.hpp"
#include "Stores/LaunchItemOrdering.hpp"
#include "Stores/LayoutStorage.hpp"
#include "Stores/ObservationRegistrar.hpp"
#include "Stores/PageMutationResult.hpp"

namespace tilio {

class ApplicationLauncher;
class ApplicationScanner;
struct LayoutEdit;

// The launcher's model: the layout, the search text, the open folder and the
// loading flag, and every layout operation. Main thread only.
//
// Observation: pages, searchQuery, searchFocusRequestID, isLoading and
// openFolderID are observed fields. Reading one registers it with an active
// ObservationTracking scope; observe() subscribes to one directly. Assigning
// a value equal to the stored one notifies nobody (searchQuery compares under
// canonical equivalence); a change made in place (every layout operation,
// incrementing the focus request) always notifies. Every write of `pages`
// empties the visible-items memo before anyone is told. Observers are told
// after the whole operation, once per field, and may destroy the store.
//
// Every layout operation that changes the layout saves it once, synchronously;
// one that changes nothing saves nothing. Saves never run out of order: a
// background save of an older layout never replaces a newer one, and a read
// of the file that began before the store's latest save is not applied.
class TilioStore {
public:
    enum class Field : int { pages, searchQuery, searchFocusRequestID, isLoading, openFolderID };

    using DirectoryMonitorFactory = std::function<std::unique_ptr<ApplicationDirectoryMonitor>(
        std::vector<std::filesystem::path> folders, std::function<void()> onChange)>;

    struct Dependencies {
        Scheduler* scheduler = nullptr;  // main queue, timers, background tasks and the clock for dates
        std::shared_ptr<LayoutStorage> storage;
        std::shared_ptr<ApplicationScanner> scanner;
        DirectoryMonitorFactory makeDirectoryMonitor;  // may return null (nothing watched)
        std::shared_ptr<ApplicationLauncher> launcher;
        std::filesystem::path homeFolder;  // folders inside it are watched
        NotificationCenter* notificationCenter = nullptr;  // the default centre when null
        // Told on the main queue, once a run, when the layout cannot be saved: the user must learn that
        // changes will be lost. `problem` names the file and what went wrong.
        std::function<void(const std::string& problem)> onSaveFailure;

        // The program's: the layout file under UserFolders::current(), the
        // standard scan roots, inotify watching, process launching, all on `scheduler`.
        static Dependencies standard(Scheduler& scheduler);
    };

    static constexpr double applicationRefreshDebounce = 2.0;
    static constexpr std::int64_t pageSize = 35;

    explicit TilioStore(Dependencies dependencies);
    ~TilioStore();
    TilioStore(const TilioStore&) = delete;
    TilioStore& operator=(const TilioStore&) = delete;

    // --- observed fields
    const std::vector<LaunchPage>& pages() const;
    const std::string& searchQuery() const;
    void setSearchQuery(std::string query);
    std::int64_t searchFocusRequestID() const;
    void setSearchFocusRequestID(std::int64_t value);
    void requestSearchFocus();  // adds one; always notifies
    bool isLoading() const;
    const std::optional<Uuid>& openFolderID() const;
    void setOpenFolderID(std::optional<Uuid> folderID);

    [[nodiscard]] ObservationToken observe(Field field, std::function<void()> onChange);

    // --- what the grid shows
    // Every item of every page in page order, hidden items and members included.
    std::vector<LaunchItem> items() const;
    // Search results while a search is under way, else the root items of all pages.
    std::vector<LaunchItem> visibleItems() const;
    // The default order without a search shows the stored pages (empty ones
    // included); any other order or a search shows the flat list cut into pages.
    std::vector<std::vector<LaunchItem>> visiblePages(std::int64_t pageSize, TilioLaunchSort sort) const;
    // What visiblePages() would give, without copying the pages not asked for:
    // the number of pages, and one page (empty when there is no such page).
    std::int64_t visiblePageCount(std::int64_t pageSize, TilioLaunchSort sort) const;
    std::vector<LaunchItem> visiblePage(std::int64_t index, std::int64_t pageSize, TilioLaunchSort sort) const;
    // Visible members of the folder, in order; empty for anything else.
    std::vector<LaunchItem> children(const Uuid& folderID) const;

    // --- loading and rescans
    void prepareCachedApplicationsForPresentation();
    void markPreparingForInitialPresentation();
    // Callers that arrive while a preparation runs share it; `done` runs when it ended.
    void prepareForPresentation(std::function<void()> done = {});
    // Rescans, merges and saves. A request made while a rescan runs returns at
    // once and makes exactly one more rescan follow the running one.
    void refreshApplications(std::function<void()> done = {});

    // --- layout operations
    // Opens an application item whose URL is the file URL of an existing bundle;
    // on success records the launch (date, count) and saves. Anything else is logged and ignored.
    void open(const LaunchItem& item);
    void hideItem(const LaunchItem& item);
    void renameItem(const Uuid& itemID, std::string_view name);
    PageMutationResult reorder(const Uuid& itemID, std::int64_t slot);
    std::int64_t insertEmptyPage(std::int64_t sortedPosition);
    // Takes back an empty page (one a drag added and did not use); a page with items stays.
    PageMutationResult removeEmptyPage(std::int64_t sortedPosition);
    // Does not save; the caller saves with savePages().
    PageMutationResult removeApplicationRecord(const LaunchItem& item);
    PageMutationResult moveRootItem(const Uuid& itemID, std::int64_t page, std::int64_t slot);
    PageMutationResult moveItemToRootPage(const Uuid& itemID, std::int64_t page, std::int64_t slot);
    PageMutationResult dropRootItem(const Uuid& itemID, const Uuid& targetID);
    PageMutationResult ungroupFolder(const Uuid& folderID);
    // Takes an edit back: the layout becomes `before` again, and is saved, when it is still `expected`;
    // false, changing nothing, when something else has changed it since.
    bool restoreLayout(const std::vector<LaunchPage>& before, const std::vector<LaunchPage>& expected);
    void savePages();

    // --- hidden applications (the settings window)
    // Each edits the store's own layout and saves it once, in order with
    // every other save, so nothing the store holds is lost; the result is
    // the save's outcome (success when nothing changed). Without a loaded
    // layout the cached file is loaded first.
    Status unhideItem(const Uuid& itemID);
    // In order: hides an application the layout holds where it stands
    // (refreshing its descriptive fields), else adds it hidden.
    Status hideApplications(const std::vector<LaunchItem>& applications);

    // The folders watched for changes: "/Applications" and scan roots inside the home folder.
    static std::vector<std::filesystem::path> watchedFolders(const std::vector<std::filesystem::path>& roots,
                                                             const std::filesystem::path& home);

private:
    struct VisibleItemsCacheKey {
        TilioLaunchSort sort;
        std::string query;
        auto operator<=>(const VisibleItemsCacheKey&) const = default;
    };
    using ItemList = std::shared_ptr<const LaunchItemRefs>;

    ItemList cachedSortedVisibleItems(TilioLaunchSort sort, std::string_view query) const;
    // The list visiblePages() cuts, or none when it shows the stored pages as they are.
    ItemList flatVisibleItems(TilioLaunchSort sort) const;
    // Makes the search texts of the layout's items ready off the main thread.
    void prepareSearchTextsInBackground();
    // A search that comes before that ends finishes it here (or waits for it) rather than doing it again.
    void joinSearchTextPreparation() const;
    void access(Field field) const { registrar_.access(static_cast<ObservationRegistrar::Field>(field)); }
    void didChange(std::vector<Field> fields);

    void setPages(std::vector<LaunchPage> pages);
    // Every write of the pages empties the memo of visible lists. With
    // `textsChanged`, the searched texts of no other item changed.
    void forgetVisibleItems();
    void forgetVisibleItems(std::vector<Uuid> textsChanged);
    void setIsLoading(bool loading);
    // Layout edits change no item's searched texts but a renamed item's.
    PageMutationResult commit(LayoutEdit edit, std::optional<Uuid> renamed = std::nullopt);
    Status saveReportingFailure();
    void reportSaveFailure(const Status& status);
    Status commitReportingFailure(bool changed);
    Date now() const;

    void installApplicationDirectoryMonitorIfNeeded();
    void scheduleApplicationRefresh();
    void refreshApplicationsInBackground();
    void performPrepareForPresentation(std::function<void()> done);
    void finishPreparation();
    void reloadPagesFromDatabase();
    void saveInBackground(std::function<void()> done);
    void recordLaunch(const Uuid& itemID);

    // Runs `fn` with the store if it still exists.
    std::function<void()> guarded(std::function<void(TilioStore&)> fn);

    Dependencies dependencies_;
    Scheduler& scheduler_;
    ObservationRegistrar registrar_;

    std::vector<LaunchPage> pages_;
    std::string searchQuery_;
    std::int64_t searchFocusRequestID_ = 0;
    bool isLoading_ = false;
    std::optional<Uuid> openFolderID_;

    std::unique_ptr<ApplicationDirectoryMonitor> applicationDirectoryMonitor_;
    bool monitorInstalled_ = false;
    bool didLoadPersistedApplications_ = false;
    bool isRefreshingApplications_ = false;
    bool refreshRequestedWhileRefreshing_ = false;
    bool initialApplicationRefreshPending_ = false;
    CancelHandle pendingApplicationRefresh_;
    std::optional<std::vector<std::function<void()>>> presentationPreparationWaiters_;
    std::uint64_t reloadsStarted_ = 0;
    std::uint64_t reloadsApplied_ = 0;

    struct SaveOrder;
    std::shared_ptr<SaveOrder> saveOrder_;
    bool saveFailureReported_ = false;

    mutable std::map<VisibleItemsCacheKey, ItemList> visibleItemsCache_;
    mutable LaunchItemTextCache textCache_;
    mutable std::optional<LaunchItemSearchCandidates> searchCandidates_;
    // The pages changed since the candidates were gathered; only the texts
    // of these items changed, when known.
    mutable bool searchCandidatesOutdated_ = false;
    mutable std::optional<std::vector<Uuid>> searchTextsChanged_;
    mutable std::shared_ptr<LaunchItemTextCache::Snapshot> searchTextsBeingPrepared_;
    bool preparingSearchTexts_ = false;
    bool searchTextsChangedWhilePreparing_ = false;
    ObserverToken externalPagesObserver_;
    std::shared_ptr<TilioStore*> self_;
};

}  // namespace tilio
