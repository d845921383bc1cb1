// The layout work on a launcher of 20,000 items: importing a backup that
// holds them (read, decode, reconcile against the installed list, tidy,
// write), and merging a rescan into a layout of that size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <unordered_set>

#include "Models/TilioBackupDocument.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioBackupManager.hpp"
#include "Services/TilioDatabase.hpp"
#include "Stores/LayoutMerge.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

// Number of applications in the layout, in the installed list and in the backup.
constexpr int kItems = 20'000;

// All fields except the id come from n, so calling it twice with the same n gives the same path
// and bundle identifier; for n = 7 the path is "/Applications/Application 7.app" and the
// identifier "com.example.application7".
LaunchItem application(int n) {
    LaunchItem item;
    item.id = Uuid::random();
    item.displayName = "Application " + std::to_string(n);
    item.subtitle = "Applications";
    item.sourcePath = "/Applications/Application " + std::to_string(n) + ".app";
    item.url = Url::fileUrl(item.sourcePath, true);
    item.bundleIdentifier = "com.example.application" + std::to_string(n);
    item.version = "1.0";
    item.sortIndex = n;
    item.addedAt = Date{700'000'000};
    return item;
}

// Pages of `perPage` items, a folder of five members on each.
std::vector<LaunchPage> layout(int perPage) {
    // With perPage 35, page 0 holds a folder plus applications 0 to 34, which is 36 entries; with
    // perPage 20,000 a single page holds 20,001 entries.
    std::vector<LaunchPage> pages;
    for (int n = 0; n < kItems; ++n) {
        // A new page starts whenever n % perPage is 0, and its index is the number of pages made
        // before it.
        if (n % perPage == 0) pages.push_back(LaunchPage{Uuid::random(), static_cast<std::int64_t>(pages.size()), {}});
        auto& items = pages.back().items;
        auto item = application(n);
        item.sortIndex = n % perPage;
        // The folder is pushed before the page's first application, so items.front() is always
        // this folder; its sortIndex is perPage.
        if (n % perPage == 0) {
            LaunchItem folder;
            folder.id = Uuid::random();
            folder.kind = LaunchItemKind::folder;
            folder.displayName = "Folder";
            folder.url = "tilio://folder/" + folder.id.toString();
            folder.sortIndex = perPage;
            items.push_back(folder);
        }
        // The applications at positions 1 to 5 of each page become the folder's five members; the
        // one at position 0 stays outside it.
        if (n % perPage >= 1 && n % perPage <= 5) item.parentID = items.front().id;
        items.push_back(std::move(item));
    }
    return pages;
}

// The same 20,000 applications the layout holds, each with a new id and sortIndex n.
std::vector<LaunchItem> installed() {
    std::vector<LaunchItem> items;
    for (int n = 0; n < kItems; ++n) items.push_back(application(n));
    return items;
}

// Unlike a scanner that holds a reference, this one owns its list by value, so the temporary from
// installed() can be passed in.
class ListScanner : public ApplicationScanner {
public:
    explicit ListScanner(std::vector<LaunchItem> items) : ApplicationScanner(std::vector<fs::path>{}), items_(std::move(items)) {}
    ApplicationScanResult scanNow() const override { return {items_, {}}; }

private:
    std::vector<LaunchItem> items_;
};

// Import of a backup of 20,000 items, 35 to a page (range 35) or all on one
// page that the import splits (range 20000).
void BM_ImportBackupOf20000Items(benchmark::State& state) {
    // The folder name carries the process id, and the folder is cleared first and removed after
    // the benchmark.
    const fs::path folder = fs::temp_directory_path() / ("tilio-bench-large-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    TilioBackupDocument document;
    document.appVersion = "1.0 (1)";
    // With range 35 there are 572 pages (20,000 / 35 rounded up); with range 20,000 there is one
    // page.
    document.pages = layout(static_cast<int>(state.range(0)));
    const fs::path backup = folder / "large.tiliobackup";
    // The parent folder was just removed, so it must be created with the file.
    AtomicFile::write(backup, document.encode(), /*createParent=*/true);

    UserFolders::setCurrent(folder / "home");
    UserDefaults defaults;
    NotificationCenter center;
    NotificationCenter::setDefaultCenter(&center);
    ManualScheduler scheduler;
    TilioDatabase database(TilioDatabase::defaultDatabaseURL(), &scheduler);
    ListScanner scanner(installed());
    std::int64_t restored = 0;
    for (auto _ : state) {
        TilioBackupManager::importBackup(
            backup, [&](Result<TilioBackupImportResult> r) { restored = r.ok() ? r->restoredItemCount : -1; },
            {&defaults, &database, &scanner, &scheduler});
        // Runs the queued import work, so each iteration includes the whole import.
        scheduler.runUntilIdle();
    }
    // Only the last iteration's count is checked; fewer than 20,000 restored items marks the run
    // failed.
    if (restored < kItems) state.SkipWithError("import failed");
    state.counters["items"] = static_cast<double>(restored);
    NotificationCenter::setDefaultCenter(nullptr);
    fs::remove_all(folder);
}

// A rescan of a 20,000-item layout in which 100 applications were deleted
// and 100 are new.
void BM_MergeRescanInto20000Items(benchmark::State& state) {
    // Built once, outside the timed loop; the merge only reads it.
    const auto pages = layout(35);
    ApplicationScanResult scan;
    scan.items = installed();
    std::unordered_set<std::string> deleted;
    // Every 150th application, at indexes 0, 150 up to 14,850, is replaced by a new one numbered
    // 20,000 to 20,099, and its old path is recorded as deleted.
    for (int n = 0; n < 100; ++n) {
        deleted.insert(scan.items[static_cast<std::size_t>(n * 150)].sourcePath);
        scan.items[static_cast<std::size_t>(n * 150)] = application(kItems + n);
    }
    // A path counts as present unless it was recorded as deleted; the lambda holds deleted by
    // reference, so the set must outlive the merges.
    const LayoutMerge::PathExists exists = [&](const std::string& path) { return !deleted.contains(path); };
    std::size_t count = 0;
    for (auto _ : state) {
        auto merged = LayoutMerge::merge(pages, scan, Date{800'000'000}, exists);
        // Reset on each iteration, so the counter reports the item count of a single merge.
        count = 0;
        for (const auto& page : merged) count += page.items.size();
        benchmark::DoNotOptimize(merged);
    }
    state.counters["items"] = static_cast<double>(count);
}

}  // namespace

BENCHMARK(BM_ImportBackupOf20000Items)->Arg(35)->Arg(kItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeRescanInto20000Items)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
