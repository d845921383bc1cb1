/*
 * Holds the launcher's pages along with its UI state (search query, focus request counter, loading
 * flag and open folder), and announces each change per field to observers through the registrar.
 * The grid reads pages through cached result lists keyed by sort and trimmed query. Search texts
 * for those lists are prepared on a background task, and that work is finished on the spot when a
 * list is needed first. Layout operations run a LayoutEditor over pages_ and then commit, which
 * drops the caches, saves and notifies. Loads, scans and background saves finish through callbacks
 * that reach the store only via the shared cell self_, which the destructor nulls. Save sequence
 * numbers keep stale saves and stale loads from overwriting newer pages.
 */
#include "Stores/TilioStore.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "Platform/Processes/ApplicationLauncher.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Text/TextServices.hpp"
#include "Platform/Files/Url.hpp"
#include "Services/ApplicationDirectoryMonitor.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Stores/LaunchItemOrdering.hpp"
#include "Stores/HiddenApplications.hpp"
#include "Stores/LayoutEditor.hpp"
#include "Stores/LayoutMerge.hpp"
#include "Stores/PageLayout.hpp"
#include "Stores/PathContainment.hpp"
#include "Support/TilioNotificationName.hpp"

namespace tilio {
namespace {

// Category under which open() logs why an item was not opened or failed to open.
constexpr std::string_view storeLog = "Store";

}  // namespace

// Saves carry the sequence number of the layout they write; a save older than
// the one last written is skipped, so the file always ends with the newest layout.
// A load that began before the store's latest save is older than the pages and
// the file, and is not applied.
struct TilioStore::SaveOrder {
    // Serialises writes to storage between synchronous saves on the calling thread and background
    // saves, and guards written.
    std::mutex mutex;
    // Loads read this count when they begin and compare it when they land; any difference means a
    // save was issued meanwhile and the loaded pages are older.
    std::uint64_t issued = 0;   // main thread only
    // A background save whose sequence is not above this value writes nothing.
    std::uint64_t written = 0;  // under mutex
};

// The scheduler falls back to Scheduler::main() when none is given; self_ is the shared cell that
// every deferred callback holds only weakly.
TilioStore::TilioStore(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      scheduler_(dependencies_.scheduler ? *dependencies_.scheduler : Scheduler::main()),
      saveOrder_(std::make_shared<SaveOrder>()),
      self_(std::make_shared<TilioStore*>(this)) {
    // The notification center falls back to the default center in the same way.
    auto& center = dependencies_.notificationCenter ? *dependencies_.notificationCenter
                                                    : NotificationCenter::defaultCenter();
    // Each pagesDidChangeExternally notification leads to a reload of the pages from storage.
    externalPagesObserver_ = center.addObserver(
        TilioNotificationName::pagesDidChangeExternally, nullptr,
        [weak = std::weak_ptr<TilioStore*>(self_), this](const Notification&) {
            // `this` is used only after the cell proves the store is still alive.
            if (auto self = weak.lock(); !self || !*self) return;
            // The reload is posted rather than run inline, and is guarded again because the store
            // may be destroyed before the post runs.
            scheduler_.post(guarded([](TilioStore& store) { store.reloadPagesFromDatabase(); }));
        },
        NotificationCenter::Delivery::mainQueue, &scheduler_);
}

// The observer is removed first, so no notification can schedule new work during teardown.
TilioStore::~TilioStore() {
    externalPagesObserver_.reset();
    // A debounced refresh still waiting would otherwise run against a destroyed store.
    pendingApplicationRefresh_.cancel();
    // A callback that is running holds the cell; it sees null from here on.
    *self_ = nullptr;
    self_.reset();
}

// Wraps a store action so that it runs only if the store still exists at call time. For example,
// if a refresh is posted and the store is destroyed, the cell is either expired or null, and fn is
// skipped.
std::function<void()> TilioStore::guarded(std::function<void(TilioStore&)> fn) {
    return [weak = std::weak_ptr<TilioStore*>(self_), fn = std::move(fn)] {
        if (auto self = weak.lock(); self && *self) fn(**self);
    };
}

// Timestamps follow the clock of whichever scheduler the store was given.
Date TilioStore::now() const { return Date::now(scheduler_.clock()); }

// --- observed fields ---------------------------------------------------------

const std::vector<LaunchPage>& TilioStore::pages() const {
    // Each getter reports its field through access before returning, pairing with didChange in the
    // setters.
    access(Field::pages);
    return pages_;
}

const std::string& TilioStore::searchQuery() const {
    access(Field::searchQuery);
    return searchQuery_;
}

void TilioStore::setSearchQuery(std::string query) {
    // The new text is always stored, but observers hear of it only when it differs canonically. A
    // change only in Unicode form, such as a precomposed versus a decomposed accent, updates the
    // text silently.
    const bool same = TextServices::canonicallyEqual(query, searchQuery_);
    searchQuery_ = std::move(query);
    if (!same) didChange({Field::searchQuery});
}

std::int64_t TilioStore::searchFocusRequestID() const {
    access(Field::searchFocusRequestID);
    return searchFocusRequestID_;
}

void TilioStore::setSearchFocusRequestID(std::int64_t value) {
    if (value == searchFocusRequestID_) return;
    searchFocusRequestID_ = value;
    didChange({Field::searchFocusRequestID});
}

void TilioStore::requestSearchFocus() {
    // No equality check: every request yields a new value, so each call notifies even when focus
    // was already asked for.
    ++searchFocusRequestID_;
    didChange({Field::searchFocusRequestID});
}

bool TilioStore::isLoading() const {
    access(Field::isLoading);
    return isLoading_;
}

void TilioStore::setIsLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    didChange({Field::isLoading});
}

const std::optional<Uuid>& TilioStore::openFolderID() const {
    access(Field::openFolderID);
    return openFolderID_;
}

void TilioStore::setOpenFolderID(std::optional<Uuid> folderID) {
    if (folderID == openFolderID_) return;
    openFolderID_ = folderID;
    didChange({Field::openFolderID});
}

// The cast relies on Field and the registrar's field type sharing numeric values.
ObservationToken TilioStore::observe(Field field, std::function<void()> onChange) {
    return registrar_.observe(static_cast<ObservationRegistrar::Field>(field), std::move(onChange));
}

// Forwards all fields in a single registrar call rather than one call per field.
void TilioStore::didChange(std::vector<Field> fields) {
    std::vector<ObservationRegistrar::Field> raw;
    for (auto field : fields) raw.push_back(static_cast<ObservationRegistrar::Field>(field));
    registrar_.didChange(raw);
}

void TilioStore::setPages(std::vector<LaunchPage> pages) {
    // Compared before the move. The caches are dropped even when the pages are equal, but text
    // preparation and notification happen only on a real change.
    const bool same = pages == pages_;
    pages_ = std::move(pages);
    forgetVisibleItems();
    if (!same) prepareSearchTextsInBackground();
    if (!same) didChange({Field::pages});
}

// --- what the grid shows -------------------------------------------------------

std::vector<LaunchItem> TilioStore::items() const {
    // Every item, including hidden ones and folder members, in the page order orderedPages gives,
    // keeping array order within each page.
    std::vector<LaunchItem> all;
    for (const auto* page : LaunchItemOrdering::orderedPages(pages()))
        all.insert(all.end(), page->items.begin(), page->items.end());
    return all;
}

// A full forget: with no list of changed ids, the next candidate update gets null rather than a
// narrowed set.
void TilioStore::forgetVisibleItems() {
    visibleItemsCache_.clear();
    searchCandidatesOutdated_ = true;
    searchTextsChanged_.reset();
}

// A narrowed forget. The first change after the candidates were current records its ids, and later
// narrowed changes add to them. Once a full forget has cleared the list, it stays cleared until
// the next rebuild. For example, renaming A and then B gives {A, B}, but a setPages in between
// leaves null.
void TilioStore::forgetVisibleItems(std::vector<Uuid> textsChanged) {
    visibleItemsCache_.clear();
    if (!searchCandidatesOutdated_) {
        searchCandidatesOutdated_ = true;
        searchTextsChanged_ = std::move(textsChanged);
    } else if (searchTextsChanged_) {
        searchTextsChanged_->insert(searchTextsChanged_->end(), textsChanged.begin(), textsChanged.end());
    }
}

TilioStore::ItemList TilioStore::cachedSortedVisibleItems(TilioLaunchSort sort, std::string_view query) const {
    // Keyed by the trimmed query, so " mail" and "mail" share an entry. A hit returns the shared
    // list without touching search texts.
    VisibleItemsCacheKey key{sort, TextServices::trimmed(query)};
    if (auto found = visibleItemsCache_.find(key); found != visibleItemsCache_.end()) return found->second;
    // A preparation still in flight is finished here, so the lists below are built from prepared
    // texts.
    joinSearchTextPreparation();
    LaunchItemRefs sorted;
    if (key.query.empty()) {
        sorted = LaunchItemOrdering::sortedVisibleItemRefs(pages_, sort, key.query, textCache_);
    } else {
        // Gathered once per layout, so each keystroke only scores; brought up to date after a change.
        if (!searchCandidates_) {
            searchCandidates_ = LaunchItemOrdering::searchCandidates(pages_, textCache_);
        } else if (searchCandidatesOutdated_ || searchCandidates_->generation != textCache_.generation()) {
            searchCandidates_ = LaunchItemOrdering::updatedSearchCandidates(
                pages_, textCache_, std::move(*searchCandidates_),
                searchTextsChanged_ ? &*searchTextsChanged_ : nullptr);
        }
        // The candidates now match the pages, so the next narrowed forget starts a fresh id list.
        searchCandidatesOutdated_ = false;
        searchTextsChanged_.reset();
        sorted = LaunchItemOrdering::sortedSearchResultRefs(*searchCandidates_, sort, key.query);
    }
    // Stored as a shared immutable list, so every caller with the same key gets the same vector.
    auto list = std::make_shared<const LaunchItemRefs>(std::move(sorted));
    visibleItemsCache_.emplace(std::move(key), list);
    return list;
}

std::vector<LaunchItem> TilioStore::visibleItems() const {
    // With a query, the results come as default-order search results; without one, as the root
    // items of each page in page order.
    const auto query = TextServices::trimmed(searchQuery());
    const auto& pages = this->pages();
    if (!query.empty())
        return LaunchItemOrdering::materialized(*cachedSortedVisibleItems(TilioLaunchSort::defaultOrder, query));
    std::vector<LaunchItem> roots;
    for (const auto* page : LaunchItemOrdering::orderedPages(pages)) {
        auto pageRoots = page->rootItems();
        roots.insert(roots.end(), std::make_move_iterator(pageRoots.begin()), std::make_move_iterator(pageRoots.end()));
    }
    return roots;
}

TilioStore::ItemList TilioStore::flatVisibleItems(TilioLaunchSort sort) const {
    const auto query = TextServices::trimmed(searchQuery());
    (void)pages();
    // Null means the grid follows the stored pages; that holds only for default order with an
    // empty query.
    if (sort != TilioLaunchSort::defaultOrder || !query.empty()) return cachedSortedVisibleItems(sort, query);
    return nullptr;
}

std::vector<std::vector<LaunchItem>> TilioStore::visiblePages(std::int64_t pageSize, TilioLaunchSort sort) const {
    // The page size is clamped to at least 1, so a size of 0 or -3 chunks one item per page.
    const auto size = std::max<std::int64_t>(pageSize, 1);
    if (auto flat = flatVisibleItems(sort)) return LaunchItemOrdering::chunkedCopies(*flat, size);
    std::vector<std::vector<LaunchItem>> visible;
    // Without a flat list, there is one entry per stored page and pageSize plays no part.
    for (const auto* page : LaunchItemOrdering::orderedPages(pages_)) visible.push_back(page->rootItems());
    return visible;
}

std::int64_t TilioStore::visiblePageCount(std::int64_t pageSize, TilioLaunchSort sort) const {
    const auto size = std::max<std::int64_t>(pageSize, 1);
    if (auto flat = flatVisibleItems(sort)) return LaunchItemOrdering::chunkCount(flat->size(), size);
    // The stored page count, whatever the page size.
    return static_cast<std::int64_t>(pages_.size());
}

std::vector<LaunchItem> TilioStore::visiblePage(std::int64_t index, std::int64_t pageSize,
                                                TilioLaunchSort sort) const {
    const auto size = std::max<std::int64_t>(pageSize, 1);
    if (auto flat = flatVisibleItems(sort)) return LaunchItemOrdering::chunk(*flat, size, index);
    const auto ordered = LaunchItemOrdering::orderedPages(pages_);
    // An index outside the stored pages gives an empty page.
    if (index < 0 || index >= static_cast<std::int64_t>(ordered.size())) return {};
    return ordered[static_cast<std::size_t>(index)]->rootItems();
}

void TilioStore::prepareSearchTextsInBackground() {
    // Only one preparation runs at a time. A request during one is remembered and rerun when the
    // running one completes.
    if (preparingSearchTexts_) {
        searchTextsChangedWhilePreparing_ = true;
        return;
    }
    // Only visible non-folder items are searched, so only their texts are prepared.
    std::vector<std::reference_wrapper<const LaunchItem>> searched;
    for (const auto& page : pages_)
        for (const auto& item : page.items)
            if (!item.isHidden && item.kind != LaunchItemKind::folder) searched.push_back(item);
    auto snapshot = std::make_shared<LaunchItemTextCache::Snapshot>(textCache_.snapshotOfUnprepared(searched));
    // When every text is already prepared, nothing is scheduled and the flag stays clear.
    if (snapshot->empty()) return;
    preparingSearchTexts_ = true;
    // Kept so joinSearchTextPreparation can finish this same snapshot on the spot.
    searchTextsBeingPrepared_ = snapshot;
    scheduler_.background(
        TaskPriority::utility,
        [snapshot] {
            snapshot->prepare();
            return true;
        },
        [weak = std::weak_ptr<TilioStore*>(self_), snapshot](bool) {
            auto self = weak.lock();
            if (!self || !*self) return;
            auto& store = **self;
            store.textCache_.adopt(*snapshot);
            // Cleared only when it still names this snapshot; a join may already have taken it.
            if (store.searchTextsBeingPrepared_ == snapshot) store.searchTextsBeingPrepared_.reset();
            store.preparingSearchTexts_ = false;
            // Pages changed while this batch was being prepared, so their unprepared texts are
            // gathered anew.
            if (std::exchange(store.searchTextsChangedWhilePreparing_, false)) store.prepareSearchTextsInBackground();
        });
}

void TilioStore::joinSearchTextPreparation() const {
    if (!searchTextsBeingPrepared_) return;
    // Taken out first, so a later call finds nothing pending and does not prepare the snapshot
    // again.
    const auto snapshot = std::exchange(searchTextsBeingPrepared_, nullptr);
    snapshot->prepare();
    textCache_.adopt(*snapshot);
}

std::vector<LaunchItem> TilioStore::children(const Uuid& folderID) const {
    // Uses the first page that holds the folder. Hidden members are left out, because displayOrder
    // lists visible siblings only; an unknown folder gives an empty list.
    for (const auto& page : pages()) {
        if (!PageLayout::findItem(page, folderID)) continue;
        std::vector<LaunchItem> members;
        for (auto index : PageLayout::displayOrder(page, folderID)) members.push_back(page.items[index]);
        return members;
    }
    return {};
}

// --- layout operations ----------------------------------------------------------

PageMutationResult TilioStore::commit(LayoutEdit edit, std::optional<Uuid> renamed) {
    // An edit that changed nothing is not saved, not announced, and reports no removed pages.
    if (!edit.changed) return PageMutationResult::none();
    // A rename passes its id, so search candidates are updated for that item only; other edits
    // pass an empty list, meaning no text changed.
    forgetVisibleItems(renamed ? std::vector<Uuid>{*renamed} : std::vector<Uuid>{});
    std::vector<Field> changed{Field::pages};
    // The open folder is closed only when the edit says so and one is open; both fields are then
    // announced together.
    if (edit.closedOpenFolder && openFolderID_) {
        openFolderID_.reset();
        changed.push_back(Field::openFolderID);
    }
    // The save completes before observers are told.
    savePages();
    // Taken before notifying, because observers may tear the store down.
    auto result = std::move(edit.result);
    didChange(std::move(changed));  // may destroy the store: nothing after this
    return result;
}

void TilioStore::hideItem(const LaunchItem& item) {
    // Each layout operation builds an editor over the current pages, the open folder and the
    // current time, then commits what it reports.
    commit(LayoutEditor(pages_, openFolderID_, now()).hideItem(item.id));
}

void TilioStore::renameItem(const Uuid& itemID, std::string_view name) {
    commit(LayoutEditor(pages_, openFolderID_, now()).renameItem(itemID, name), itemID);
}

PageMutationResult TilioStore::reorder(const Uuid& itemID, std::int64_t slot) {
    return commit(LayoutEditor(pages_, openFolderID_, now()).reorder(itemID, slot));
}

std::int64_t TilioStore::insertEmptyPage(std::int64_t sortedPosition) {
    // The editor's position is returned as is. The commit is marked changed unconditionally, so it
    // always saves and notifies.
    const auto position = LayoutEditor(pages_, openFolderID_, now()).insertEmptyPage(sortedPosition);
    commit(LayoutEdit{true, PageMutationResult::none(), false});
    return position;
}

PageMutationResult TilioStore::removeEmptyPage(std::int64_t sortedPosition) {
    return commit(LayoutEditor(pages_, openFolderID_, now()).removeEmptyPage(sortedPosition));
}

PageMutationResult TilioStore::removeApplicationRecord(const LaunchItem& item) {
    // Unlike commit, this announces the pages without saving them and without checking whether
    // anything changed.
    auto result = LayoutEditor(pages_, openFolderID_, now()).removeApplicationRecord(item);
    forgetVisibleItems({});
    didChange({Field::pages});
    return result;
}

PageMutationResult TilioStore::moveRootItem(const Uuid& itemID, std::int64_t page, std::int64_t slot) {
    return commit(LayoutEditor(pages_, openFolderID_, now()).moveRootItem(itemID, page, slot));
}

PageMutationResult TilioStore::moveItemToRootPage(const Uuid& itemID, std::int64_t page, std::int64_t slot) {
    return commit(LayoutEditor(pages_, openFolderID_, now()).moveItemToRootPage(itemID, page, slot));
}

PageMutationResult TilioStore::dropRootItem(const Uuid& itemID, const Uuid& targetID) {
    return commit(LayoutEditor(pages_, openFolderID_, now()).dropRootItem(itemID, targetID));
}

PageMutationResult TilioStore::ungroupFolder(const Uuid& folderID) {
    return commit(LayoutEditor(pages_, openFolderID_, now()).ungroupFolder(folderID));
}

bool TilioStore::restoreLayout(const std::vector<LaunchPage>& before, const std::vector<LaunchPage>& expected) {
    // Undo applies only while the pages are still what the change left; it returns false when
    // something else has changed them since.
    if (pages_ != expected) return false;
    // Already back at the earlier layout: success without saving or notifying.
    if (pages_ == before) return true;
    pages_ = before;
    commit(LayoutEdit{true, PageMutationResult::none(), false});  // may destroy the store
    return true;
}

// The status is dropped here; a failure still reaches reportSaveFailure.
void TilioStore::savePages() { (void)saveReportingFailure(); }

Status TilioStore::saveReportingFailure() {
    // The sequence is taken before the lock. A background save with a lower sequence that was
    // waiting on the lock then writes nothing: if save 4 writes while save 3 waits, save 3 finds 3
    // ≤ 4 and skips.
    const auto sequence = ++saveOrder_->issued;
    std::lock_guard lock(saveOrder_->mutex);
    // Without storage the save counts as successful and still marks its sequence as written.
    Status status = dependencies_.storage ? dependencies_.storage->trySavePages(pages_) : Status::success();
    saveOrder_->written = sequence;
    reportSaveFailure(status);
    return status;
}

void TilioStore::reportSaveFailure(const Status& status) {
    // Only the first failure is reported; the flag is never cleared here.
    if (status || saveFailureReported_ || !dependencies_.onSaveFailure) return;
    saveFailureReported_ = true;
    // Later: the caller may be in the middle of a change.
    scheduler_.post([report = dependencies_.onSaveFailure, problem = status.error().message] { report(problem); });
}

Status TilioStore::commitReportingFailure(bool changed) {
    // Like commit, but with a full cache forget, and the save status is returned to the caller.
    if (!changed) return Status::success();
    forgetVisibleItems();
    Status status = saveReportingFailure();
    didChange({Field::pages});  // may destroy the store: nothing after this
    return status;
}

Status TilioStore::unhideItem(const Uuid& itemID) {
    // If nothing is loaded yet, the persisted pages are read first, so the unhide applies to them
    // rather than to an empty layout.
    prepareCachedApplicationsForPresentation();
    return commitReportingFailure(HiddenApplications::unhide(pages_, itemID));
}

Status TilioStore::hideApplications(const std::vector<LaunchItem>& applications) {
    prepareCachedApplicationsForPresentation();
    bool changed = false;
    // hide is evaluated before the ||, so every application is hidden even after one has already
    // changed the pages.
    for (const auto& application : applications) changed = HiddenApplications::hide(pages_, application) || changed;
    return commitReportingFailure(changed);
}

void TilioStore::saveInBackground(std::function<void()> done) {
    // The sequence is issued on the calling thread, and the pages are copied at that moment, so
    // later edits do not leak into this write.
    const auto sequence = ++saveOrder_->issued;
    scheduler_.background(
        TaskPriority::utility,
        [storage = dependencies_.storage, order = saveOrder_, pages = pages_, sequence] {
            std::lock_guard lock(order->mutex);
            Status status = Status::success();
            // Skipped when a save with an equal or higher sequence was already written, so an
            // older layout never overwrites a newer one.
            if (sequence > order->written) {
                if (storage) status = storage->trySavePages(pages);
                order->written = sequence;
            }
            return status;
        },
        [weak = std::weak_ptr<TilioStore*>(self_), done = std::move(done)](Status status) {
            if (auto self = weak.lock(); self && *self) (*self)->reportSaveFailure(status);
            // done runs even when the store is gone; refreshApplications' finish relies on this to
            // run its own checks.
            if (done) done();
        });
}

void TilioStore::open(const LaunchItem& item) {
    const auto path = Url::filePath(item.url);
    std::error_code error;
    // The error_code overload means a filesystem error counts as "not a directory" instead of
    // throwing.
    if (item.kind != LaunchItemKind::application || !path || !std::filesystem::is_directory(*path, error)) {
        Logger::shared().notice(storeLog, "Not opening \"" + item.displayName + "\": " + item.url +
                                                 " is not the file URL of an application bundle");
        return;
    }
    if (!dependencies_.launcher) {
        Logger::shared().error(storeLog, "Not opening \"" + item.displayName + "\": no launcher");
        return;
    }
    // Copied, since the item reference may not outlive the launcher's callback.
    const auto itemID = item.id;
    const auto name = item.displayName;
    dependencies_.launcher->openApplication(
        *path, [weak = std::weak_ptr<TilioStore*>(self_), itemID, name](Result<LaunchedApplication> result) {
            if (!result) {
                Logger::shared().error(storeLog, "Could not open \"" + name + "\": " + result.error().message);
                return;
            }
            // A launch is recorded only on success and only while the store still exists.
            if (auto self = weak.lock(); self && *self) (*self)->recordLaunch(itemID);
        });
}

void TilioStore::recordLaunch(const Uuid& itemID) {
    // Uses the first copy of the id in array order; an unknown id, such as one removed by a rescan
    // in the meantime, records nothing.
    auto at = PageLayout(pages_).locate(itemID);
    if (!at) return;
    auto& item = pages_[at->page].items[at->item];
    item.lastOpenedAt = now();
    item.openCount += 1;
    commit(LayoutEdit{true, PageMutationResult::none(), false});
}

// --- loading and rescans ---------------------------------------------------------------

std::vector<std::filesystem::path> TilioStore::watchedFolders(const std::vector<std::filesystem::path>& roots,
                                                              const std::filesystem::path& home) {
    // Keeps "/Applications" exactly and any root inside home. With home "/Users/ann", the roots
    // "/Applications", "/Users/ann/Applications" and "/opt/apps" give the first two; an empty home
    // keeps only "/Applications".
    std::vector<std::filesystem::path> folders;
    for (const auto& root : roots)
        if (root == "/Applications" || (!home.empty() && isPathWithin(root, home))) folders.push_back(root);
    return folders;
}

void TilioStore::installApplicationDirectoryMonitorIfNeeded() {
    if (monitorInstalled_) return;
    // Set before the dependency check, so a store without a scanner or a monitor factory does not
    // try again.
    monitorInstalled_ = true;
    if (!dependencies_.scanner || !dependencies_.makeDirectoryMonitor) return;
    auto folders = watchedFolders(dependencies_.scanner->scanRoots(), dependencies_.homeFolder);
    applicationDirectoryMonitor_ = dependencies_.makeDirectoryMonitor(
        std::move(folders), guarded([](TilioStore& store) { store.scheduleApplicationRefresh(); }));
}

void TilioStore::scheduleApplicationRefresh() {
    // Each event cancels the waiting refresh and restarts the delay, so a burst of changes leads
    // to one refresh, applicationRefreshDebounce after the last event.
    pendingApplicationRefresh_.cancel();
    pendingApplicationRefresh_ = scheduler_.postAfter(
        applicationRefreshDebounce, guarded([](TilioStore& store) { store.refreshApplications(); }));
}

void TilioStore::prepareCachedApplicationsForPresentation() {
    installApplicationDirectoryMonitorIfNeeded();
    // A synchronous load happens at most once, and only while no pages are held and storage
    // exists.
    if (didLoadPersistedApplications_ || !pages_.empty() || !dependencies_.storage) return;
    auto loaded = dependencies_.storage->loadPages();
    // An empty result leaves the flag unset, so a later call reads storage again.
    if (loaded.empty()) return;
    didLoadPersistedApplications_ = true;
    const bool wasLoading = isLoading_;
    isLoading_ = false;
    pages_ = std::move(loaded);
    forgetVisibleItems();
    prepareSearchTextsInBackground();
    refreshApplicationsInBackground();
    std::vector<Field> changed{Field::pages};
    if (wasLoading) changed.push_back(Field::isLoading);
    // isLoading is announced only if it was actually on.
    didChange(std::move(changed));
}

void TilioStore::markPreparingForInitialPresentation() {
    // The loading state is shown only before any load and while there are no pages.
    if (didLoadPersistedApplications_ || !pages_.empty()) return;
    setIsLoading(true);
}

void TilioStore::prepareForPresentation(std::function<void()> done) {
    // A call during a preparation joins the waiting list, so one preparation serves all callers.
    if (presentationPreparationWaiters_) {
        if (done) presentationPreparationWaiters_->push_back(std::move(done));
        return;
    }
    presentationPreparationWaiters_.emplace();
    if (done) presentationPreparationWaiters_->push_back(std::move(done));
    scheduler_.post(guarded([](TilioStore& store) {
        store.performPrepareForPresentation(
            [weak = std::weak_ptr<TilioStore*>(store.self_)] {
                if (auto self = weak.lock(); self && *self) (*self)->finishPreparation();
            });
    }));
}

void TilioStore::finishPreparation() {
    // The waiters are moved out and reset before they are called, so a waiter that calls
    // prepareForPresentation starts a fresh round.
    auto waiters = std::move(*presentationPreparationWaiters_);
    presentationPreparationWaiters_.reset();
    for (auto& waiter : waiters) waiter();
}

void TilioStore::performPrepareForPresentation(std::function<void()> done) {
    installApplicationDirectoryMonitorIfNeeded();
    // Already loaded: completes at once, without touching storage.
    if (didLoadPersistedApplications_) {
        done();
        return;
    }
    markPreparingForInitialPresentation();
    scheduler_.background(
        TaskPriority::userInitiated,
        [storage = dependencies_.storage] { return storage ? storage->loadPages() : std::vector<LaunchPage>{}; },
        [weak = std::weak_ptr<TilioStore*>(self_), savesAtStart = saveOrder_->issued,
         done = std::move(done)](std::vector<LaunchPage> loaded) {
            auto self = weak.lock();
            if (!self || !*self) return;
            auto& store = **self;
            store.didLoadPersistedApplications_ = true;
            store.refreshApplicationsInBackground();
            // Applied only when no save was issued since the load began; otherwise the pages in
            // memory are newer than the file that was read.
            if (store.saveOrder_->issued == savesAtStart) store.setPages(std::move(loaded));
            // With pages to show the loading state ends here, as when the file is read at once;
            // without, the first rescan ends it.
            if (*self && !store.pages_.empty()) store.setIsLoading(false);
            if (*self) done();
        });
}

void TilioStore::refreshApplicationsInBackground() {
    // At most one initial refresh is pending; the flag is cleared when that refresh completes.
    if (initialApplicationRefreshPending_) return;
    initialApplicationRefreshPending_ = true;
    scheduler_.post(guarded([](TilioStore& store) {
        store.refreshApplications([weak = std::weak_ptr<TilioStore*>(store.self_)] {
            if (auto self = weak.lock(); self && *self) (*self)->initialApplicationRefreshPending_ = false;
        });
    }));
}

void TilioStore::refreshApplications(std::function<void()> done) {
    // One scan at a time. A request during a scan marks a follow-up and completes its caller at
    // once.
    if (isRefreshingApplications_) {
        refreshRequestedWhileRefreshing_ = true;
        if (done) done();
        return;
    }
    if (!dependencies_.scanner) {
        if (done) done();
        return;
    }
    isRefreshingApplications_ = true;
    // Loading is shown only for scans that start with no pages at all.
    const bool beganWithoutPages = pages_.empty();
    if (beganWithoutPages) setIsLoading(true);

    // Runs after the background save. It clears the flags, ends loading, calls done, and then
    // starts any follow-up scan.
    const auto finish = [weak = std::weak_ptr<TilioStore*>(self_), beganWithoutPages, done = std::move(done)] {
        auto self = weak.lock();
        if (!self || !*self) return;
        auto& store = **self;
        store.isRefreshingApplications_ = false;
        const bool followUp = std::exchange(store.refreshRequestedWhileRefreshing_, false);
        if (beganWithoutPages) store.setIsLoading(false);
        if (done && *self) done();
        if (followUp && *self) (*self)->refreshApplications();
    };
    scheduler_.background(
        TaskPriority::userInitiated, [scanner = dependencies_.scanner] { return scanner->scanNow(); },
        [weak = std::weak_ptr<TilioStore*>(self_), finish](ApplicationScanResult scan) {
            auto self = weak.lock();
            if (!self || !*self) return;
            auto& store = **self;
            // The merge uses the pages as they stand when the scan lands, so edits made during the
            // scan are kept.
            store.setPages(LayoutMerge::merge(store.pages_, scan, store.now()));
            // setPages may have destroyed the store through its observers.
            if (!*self) return;
            store.saveInBackground(finish);
        });
}

void TilioStore::reloadPagesFromDatabase() {
    // Each reload is numbered. If reload 2 lands before reload 1, reloadsApplied_ becomes 2 and
    // reload 1's result is dropped.
    const auto sequence = ++reloadsStarted_;
    scheduler_.background(
        TaskPriority::userInitiated,
        [storage = dependencies_.storage] { return storage ? storage->loadPages() : std::vector<LaunchPage>{}; },
        [weak = std::weak_ptr<TilioStore*>(self_), sequence,
         savesAtStart = saveOrder_->issued](std::vector<LaunchPage> loaded) {
            auto self = weak.lock();
            if (!self || !*self) return;
            auto& store = **self;
            if (sequence < store.reloadsApplied_) return;  // a later reload already landed
            store.reloadsApplied_ = sequence;
            store.didLoadPersistedApplications_ = true;
            const bool wasLoading = store.isLoading_;
            store.isLoading_ = false;
            // A save issued meanwhile makes the loaded pages stale, so the current pages stay;
            // loading still ends.
            if (store.saveOrder_->issued != savesAtStart) loaded = store.pages_;
            const bool same = loaded == store.pages_;
            store.pages_ = std::move(loaded);
            // The caches are dropped even when the pages are unchanged.
            store.forgetVisibleItems();
            if (!same) store.prepareSearchTextsInBackground();
            std::vector<Field> changed;
            if (!same) changed.push_back(Field::pages);
            if (wasLoading) changed.push_back(Field::isLoading);
            if (!changed.empty()) store.didChange(std::move(changed));
        });
}

}  // namespace tilio
