// Import of a 2,000-item backup against a real scan of 2,000 bundles, and the
// same import against a ready list (what reconciliation, the layout write
// and the settings cost without the scan).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "Models/TilioBackupDocument.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioBackupManager.hpp"
#include "Services/TilioDatabase.hpp"
#include "fixtures/SampleHome.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

// Number of bundles the fixture writes; the import's success check compares against the size of
// the scanned list, not against this constant.
constexpr int kApplications = 2000;

// Built once by fixture() and shared by both benchmarks: a temporary folder holding the bundles
// and the backup file, the scanner over those bundles, and the list it returned.
struct Fixture {
    fs::path folder;
    fs::path backup;
    std::unique_ptr<ApplicationScanner> scanner;
    std::vector<LaunchItem> scanned;

    Fixture() {
        // The folder name carries the process id, and anything left there by an earlier run with
        // the same id is removed before the bundles are written.
        folder = fs::temp_directory_path() / ("tilio-bench-backup-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fixtures::SampleHome::writeManyApplications(folder / "Applications", kApplications);
        scanner = std::make_unique<ApplicationScanner>(std::vector<fs::path>{folder / "Applications"});
        // This list is both the source of the backup's items and the count a successful import
        // must restore.
        scanned = scanner->scanNow().items;

        // The backup comes from another machine: the same applications, other paths for half of them.
        TilioBackupDocument document;
        document.appVersion = "1.0 (1)";
        LaunchPage page;
        // Items go into pages of 35, each keeping slot i % 35; a page is closed at 35 items or at
        // the last item, so 2,000 items make 57 full pages and a last page of 5.
        for (std::size_t i = 0; i < scanned.size(); ++i) {
            LaunchItem item = scanned[i];
            // Each backup item gets a fresh id, so no item in the backup shares an id with the
            // scanned list.
            item.id = Uuid::random();
            // Odd indexes get a path under a folder that holds no bundle, which is 1,000 of the
            // 2,000 items.
            if (i % 2) item.sourcePath = "/Applications/Elsewhere/" + std::to_string(i) + ".app";
            item.sortIndex = static_cast<std::int64_t>(i % 35);
            page.items.push_back(item);
            if (page.items.size() == 35 || i + 1 == scanned.size()) {
                page.id = Uuid::random();
                page.sortIndex = static_cast<std::int64_t>(document.pages.size());
                document.pages.push_back(std::move(page));
                // The page was just moved from, so it is reset to an empty page before the next
                // item is added.
                page = LaunchPage{};
            }
        }
        backup = folder / "bench.tiliobackup";
        // Written once; every iteration of both benchmarks imports this same file.
        AtomicFile::write(backup, document.encode());
    }
    ~Fixture() { fs::remove_all(folder); }
};

// A function-local static: the fixture is built on the first call, and its destructor removes the
// folder when the program exits.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// Returns a stored list from scanNow() without reading the disk; the base scanner is given no
// folders.
class ListScanner : public ApplicationScanner {
public:
    explicit ListScanner(const std::vector<LaunchItem>& items) : ApplicationScanner(std::vector<fs::path>{}), items_(items) {}
    ApplicationScanResult scanNow() const override { return {items_, {}}; }

private:
    // Only a reference is held, so the vector must outlive the scanner; here it is the scanned
    // list of the static fixture.
    const std::vector<LaunchItem>& items_;
};

void runImport(benchmark::State& state, const ApplicationScanner& scanner) {
    auto& f = fixture();
    // Set before the database is built from TilioDatabase::defaultDatabaseURL(), and before the
    // first iteration.
    UserFolders::setCurrent(f.folder / "home");
    UserDefaults defaults;
    NotificationCenter center;
    // The center is local to this call, so the default is set back to null at the end, before the
    // center is destroyed.
    NotificationCenter::setDefaultCenter(&center);
    ManualScheduler scheduler;
    TilioDatabase database(TilioDatabase::defaultDatabaseURL(), &scheduler);
    std::int64_t restored = 0;
    for (auto _ : state) {
        // The callback stores the restored count, or -1 when the import reports an error.
        TilioBackupManager::importBackup(
            f.backup, [&](Result<TilioBackupImportResult> r) { restored = r.ok() ? r->restoredItemCount : -1; },
            {&defaults, &database, &scanner, &scheduler});
        // The manual scheduler runs queued work only when asked, so the import is finished inside
        // the timed iteration.
        scheduler.runUntilIdle();
    }
    // Only the last iteration's result is checked, and it must equal the scanned count of 2,000.
    if (restored != static_cast<std::int64_t>(f.scanned.size())) state.SkipWithError("import failed");
    state.counters["items"] = static_cast<double>(restored);
    NotificationCenter::setDefaultCenter(nullptr);
}

void BM_ImportWithScan(benchmark::State& state) { runImport(state, *fixture().scanner); }
void BM_ImportAgainstScannedList(benchmark::State& state) {
    ListScanner scanner(fixture().scanned);
    runImport(state, scanner);
}

}  // namespace

BENCHMARK(BM_ImportWithScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAgainstScannedList)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
