#include <gtest/gtest.h>

#include <filesystem>

#include "Services/TilioDatabase.hpp"
#include "Stores/DatabaseLayoutStorage.hpp"
#include "Stores/LayoutText.hpp"
#include "Stores/StoreTestSupport.hpp"
#include "Support/TilioNotificationName.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

using Field = TilioStore::Field;

LaunchItem installed(const std::string& name) {
    auto item = makeApp(name);
    item.sourcePath = "/Applications/" + name + ".app";
    item.url = Url::fileUrl(item.sourcePath, true);
    return item;
}

// A harness whose scanner finds the given applications under "/Applications".
struct ScanningHarness : StoreHarness {
    explicit ScanningHarness(std::vector<std::string> names = {"Mail", "Notes"}) {
        auto fake = std::make_shared<FakeScanner>(std::vector<std::filesystem::path>{
            "/Applications", "/System/Applications", "/home/ann/Applications", "/home/anna/Applications"});
        for (const auto& name : names) fake->result.items.push_back(installed(name));
        fake->result.rootsReadInFull = {"/Applications"};
        fakeScanner = fake.get();
        scanner = fake;
    }
    FakeScanner* fakeScanner;
};

}  // namespace

TEST(TilioStorePreparation, AFirstRunShowsTheLoadingStateUntilTheFirstRunLayoutIsSaved) {
    ScanningHarness h;
    h.makeStore();
    auto& store = *h.store;
    std::vector<bool> loading;
    auto token = store.observe(Field::isLoading, [&] { loading.push_back(h.store->isLoading()); });

    store.prepareCachedApplicationsForPresentation();  // no file: nothing shown yet
    store.markPreparingForInitialPresentation();
    bool prepared = false;
    store.prepareForPresentation([&] { prepared = true; });
    h.scheduler.runUntilIdle();

    EXPECT_TRUE(prepared);
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    EXPECT_EQ(describe(store.pages()), (LayoutText{{"Mail", "Notes"}}));
    EXPECT_EQ(h.storage->stored, store.pages());
    EXPECT_EQ(h.fakeScanner->scans, 1);
}

// A layout file that cannot be written (here a folder stands in its place) is told to the user once a run,
// whichever save finds it, and the store keeps working on what it shows.
TEST(TilioStorePreparation, ALayoutFileThatCannotBeWrittenIsToldOnceARunAndTheStoreKeepsWorking) {
    fixtures::TemporaryFolder folder("tilio-unwritable-layout");
    const auto file = folder / "pages.json";
    std::filesystem::create_directories(file);
    ScanningHarness h;
    h.otherStorage = std::make_shared<DatabaseLayoutStorage>(std::make_shared<TilioDatabase>(file, &h.scheduler));
    std::vector<std::string> told;
    h.onSaveFailure = [&](const std::string& problem) { told.push_back(problem); };
    h.makeStore();
    auto& store = *h.store;

    store.prepareCachedApplicationsForPresentation();
    store.markPreparingForInitialPresentation();
    store.prepareForPresentation([] {});
    h.scheduler.runUntilIdle();
    EXPECT_EQ(describe(store.pages()), (LayoutText{{"Mail", "Notes"}})) << "the scan is shown though not saved";
    ASSERT_EQ(told.size(), 1u) << "the first run's save, made in the background";
    EXPECT_NE(told[0].find(file.string()), std::string::npos) << told[0];

    store.reorder(idOf(store.pages(), "Notes"), 0);
    store.savePages();
    h.scheduler.runUntilIdle();
    EXPECT_EQ(describe(store.pages()), (LayoutText{{"Notes", "Mail"}}));
    EXPECT_EQ(told.size(), 1u) << "once a run";
    EXPECT_TRUE(std::filesystem::is_directory(file)) << "the folder is left as it is";
}

TEST(TilioStorePreparation, ACachedLayoutIsShownAtOnceAndRescannedWithoutALoadingState) {
    ScanningHarness h({"Mail", "Notes", "Maps"});
    h.storage->stored = makeLayout({{"Notes", "Mail"}});
    h.makeStore();
    auto& store = *h.store;
    std::vector<bool> loading;
    auto token = store.observe(Field::isLoading, [&] { loading.push_back(h.store->isLoading()); });

    store.prepareCachedApplicationsForPresentation();
    EXPECT_EQ(describe(store.pages()), (LayoutText{{"Notes", "Mail"}}));  // in the first frame
    store.markPreparingForInitialPresentation();
    store.prepareForPresentation();
    h.scheduler.runUntilIdle();

    EXPECT_TRUE(loading.empty());
    EXPECT_EQ(h.storage->loads, 1);  // the preparation found the layout loaded
    EXPECT_EQ(h.fakeScanner->scans, 1);
    EXPECT_EQ(describe(store.pages()), (LayoutText{{"Notes", "Mail", "Maps"}}));
    EXPECT_EQ(h.storage->stored, store.pages());
}

TEST(TilioStorePreparation, PreparationsThatOverlapShareOneLoad) {
    ScanningHarness h;
    h.storage->stored = makeLayout({{"Mail"}});
    h.makeStore();
    int done = 0;
    h.store->prepareForPresentation([&] { ++done; });
    h.store->prepareForPresentation([&] { ++done; });
    h.scheduler.runUntilIdle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(h.storage->loads, 1);
    EXPECT_FALSE(h.store->isLoading());  // the loaded pages ended the loading state
    h.store->prepareForPresentation([&] { ++done; });
    h.scheduler.runUntilIdle();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(h.storage->loads, 1);
    EXPECT_EQ(h.fakeScanner->scans, 1);  // the one rescan after the first load
}

// "/home/anna" is not inside "/home/ann", and system folders are scanned but not watched.
TEST(TilioStorePreparation, WatchesApplicationsAndFoldersInsideTheHomeFolderOnly) {
    ScanningHarness h;
    h.makeStore();
    h.store->prepareCachedApplicationsForPresentation();
    h.store->prepareCachedApplicationsForPresentation();
    ASSERT_EQ(h.monitoredFolders.size(), 1u);  // made once
    EXPECT_EQ(h.monitoredFolders[0],
              (std::vector<std::filesystem::path>{"/Applications", "/home/ann/Applications"}));
    EXPECT_EQ(TilioStore::watchedFolders({"/Applications/", "/home/ann"}, "/home/ann/"),
              (std::vector<std::filesystem::path>{"/home/ann"}));
}

TEST(TilioStorePreparation, FolderChangesSettleForTwoSecondsBeforeOneRescan) {
    ScanningHarness h;
    h.loadStore(makeLayout({{"Mail", "Notes"}}));
    h.fakeScanner->scans = 0;
    const double start = h.scheduler.now();
    std::vector<double> scannedAt;
    auto token = h.store->observe(Field::pages, [&] { scannedAt.push_back(h.scheduler.now() - start); });
    h.fakeScanner->result.items.push_back(installed("Maps"));

    for (int change = 0; change < 5; ++change) {
        h.changeFolders();
        h.scheduler.advance(1.0);
    }
    EXPECT_EQ(h.fakeScanner->scans, 0);
    h.scheduler.advance(0.5);
    EXPECT_EQ(h.fakeScanner->scans, 0);
    h.scheduler.advance(0.5);
    EXPECT_EQ(h.fakeScanner->scans, 1);
    EXPECT_EQ(scannedAt, (std::vector<double>{6.0}));  // 2 s after the fifth change, at 4 s
    h.scheduler.advance(10);
    EXPECT_EQ(h.fakeScanner->scans, 1);
    EXPECT_EQ(describe(h.store->pages()), (LayoutText{{"Mail", "Notes", "Maps"}}));
}

// A change that arrives while a rescan runs is not lost: exactly one more rescan follows.
TEST(TilioStorePreparation, RequestsDuringARescanLeadToExactlyOneMore) {
    ScanningHarness h;
    h.loadStore(makeLayout({{"Mail", "Notes"}}));
    h.fakeScanner->scans = 0;
    h.scheduler.holdBackgroundWork(true);

    h.store->refreshApplications();  // e.g. a change of interface language
    h.scheduler.runUntilIdle();
    ASSERT_EQ(h.scheduler.pendingBackgroundTasks(), 1u);  // the scan is under way

    h.fakeScanner->result.items.push_back(installed("Maps"));
    bool returned = false;
    h.store->refreshApplications([&] { returned = true; });
    EXPECT_TRUE(returned);  // the caller does not wait
    h.changeFolders();
    h.scheduler.advance(2.0);  // the debounced request also finds the rescan running
    EXPECT_EQ(h.scheduler.pendingBackgroundTasks(), 1u);

    h.scheduler.holdBackgroundWork(false);
    h.scheduler.advance(10);
    EXPECT_EQ(h.fakeScanner->scans, 2);
    EXPECT_EQ(describe(h.store->pages()), (LayoutText{{"Mail", "Notes", "Maps"}}));
}

TEST(TilioStorePreparation, ChangesMadeDuringARescanSurviveTheMergeAndTheLaterSave) {
    ScanningHarness h;
    h.loadStore(makeLayout({{"Mail", "Notes"}}));
    h.scheduler.holdBackgroundWork(true);
    h.store->refreshApplications();
    h.scheduler.runUntilIdle();

    h.store->renameItem(idOf(h.store->pages(), "Mail"), "Post");  // while the scan runs
    h.scheduler.runOneBackgroundTask();                              // the scan ends
    h.scheduler.drainMainQueue();                                    // merged; its save is queued
    EXPECT_EQ(describe(h.store->pages()), (LayoutText{{"Post", "Notes"}}));
    h.store->reorder(idOf(h.store->pages(), "Notes"), 0);  // saved at once, before the rescan's save runs
    h.scheduler.holdBackgroundWork(false);
    h.scheduler.runUntilIdle();
    EXPECT_EQ(describe(h.storage->stored), (LayoutText{{"Notes", "Post"}}));  // the older save did not win
}

TEST(TilioStorePreparation, ARescanThatBeganWithPagesLeavesTheLoadingStateAlone) {
    ScanningHarness h;
    h.loadStore(makeLayout({{"Mail"}}));
    std::vector<bool> loading;
    auto token = h.store->observe(Field::isLoading, [&] { loading.push_back(h.store->isLoading()); });
    h.store->refreshApplications();
    h.scheduler.runUntilIdle();
    EXPECT_TRUE(loading.empty());

    // A layout file without pages behaves as a first run.
    ScanningHarness empty;
    empty.storage->stored = {};
    empty.makeStore();
    empty.store->markPreparingForInitialPresentation();
    EXPECT_TRUE(empty.store->isLoading());
    empty.store->prepareForPresentation();
    empty.scheduler.runUntilIdle();
    EXPECT_FALSE(empty.store->isLoading());
    EXPECT_EQ(describe(empty.store->pages()), (LayoutText{{"Mail", "Notes"}}));
}

TEST(TilioStorePreparation, ATaskThatOutlivesTheStoreEndsWithoutEffect) {
    ScanningHarness h;
    h.loadStore(makeLayout({{"Mail"}}));
    h.scheduler.holdBackgroundWork(true);
    h.store->refreshApplications();
    h.changeFolders();
    h.store->prepareForPresentation();
    h.scheduler.runUntilIdle();
    const int saves = h.storage->saves;
    h.store.reset();
    h.scheduler.holdBackgroundWork(false);
    h.scheduler.advance(10);
    h.changeFolders();  // the monitor's callback after the store is gone
    h.scheduler.advance(10);
    EXPECT_EQ(h.storage->saves, saves);
}

// An observer that closes the panel for good may destroy the store in the middle
// of a load or a rescan; what the task had left to do must not run on the dead store.
TEST(TilioStorePreparation, AnObserverThatDestroysTheStoreEndsTheLoadOrRescanThere) {
    struct Case {
        const char* what;
        Field destroyOn;
        std::function<void(ScanningHarness&)> setUp;  // leaves a store with the work started
    };
    const std::vector<Case> cases = {
        {"the preparation's load publishes pages", Field::pages,
         [](ScanningHarness& h) {
             h.storage->stored = makeLayout({{"Mail"}});
             h.makeStore();
             h.store->prepareForPresentation();
         }},
        {"a rescan publishes its merge", Field::pages,
         [](ScanningHarness& h) {
             h.loadStore(makeLayout({{"Mail"}}));
             h.fakeScanner->result.items.push_back(installed("Maps"));
             h.store->refreshApplications();
         }},
        {"a first-run rescan ends the loading state", Field::isLoading,
         [](ScanningHarness& h) {
             h.makeStore();
             h.scheduler.holdBackgroundWork(true);
             h.store->refreshApplications();
             h.scheduler.runUntilIdle();
             h.store->refreshApplications();  // asks for one more after this one
             h.scheduler.holdBackgroundWork(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScanningHarness h;
        c.setUp(h);
        int savesAtDestruction = -1;
        int scansAtDestruction = -1;
        auto token = h.store->observe(c.destroyOn, [&] {
            savesAtDestruction = h.storage->saves;
            scansAtDestruction = h.fakeScanner->scans;
            h.store.reset();
        });
        h.scheduler.runUntilIdle();
        h.scheduler.advance(10);
        ASSERT_EQ(h.store, nullptr);
        EXPECT_EQ(h.storage->saves, savesAtDestruction);
        EXPECT_EQ(h.fakeScanner->scans, scansAtDestruction);
    }
}

// A load that read the file before the store wrote its pages (a rescan's merge, an
// edit) is older than they are: it must not replace them.
TEST(TilioStorePreparation, ALoadOvertakenByAWriteOfThePagesIsDropped) {
    ScanningHarness h;
    h.makeStore();
    h.scheduler.holdBackgroundWork(true);
    h.store->refreshApplications();  // e.g. the interface language changed before the first show
    h.store->prepareForPresentation();
    h.scheduler.drainMainQueue();
    ASSERT_EQ(h.scheduler.pendingBackgroundTasks(), 2u);
    h.scheduler.runOneBackgroundTask();  // the scan
    h.scheduler.runOneBackgroundTask();  // the load finds no file yet
    std::vector<LayoutText> shown;
    auto token = h.store->observe(Field::pages, [&] { shown.push_back(describe(h.store->pages())); });
    h.scheduler.drainMainQueue();  // the merge lands, then the load
    EXPECT_EQ(shown, (std::vector<LayoutText>{{{"Mail", "Notes"}}}));
    h.scheduler.holdBackgroundWork(false);
    h.scheduler.runUntilIdle();
    EXPECT_EQ(describe(h.store->pages()), (LayoutText{{"Mail", "Notes"}}));
    EXPECT_EQ(h.storage->stored, h.store->pages());
    EXPECT_FALSE(h.store->isLoading());

    // The same for a reload after a change made elsewhere: the store's later save won.
    h.scheduler.holdBackgroundWork(true);
    h.storage->stored = makeLayout({{"Notes"}});
    h.center.post(TilioNotificationName::pagesDidChangeExternally);
    h.scheduler.drainMainQueue();
    h.scheduler.runOneBackgroundTask();  // reads {Notes}
    h.store->renameItem(idOf(h.store->pages(), "Mail"), "Post");  // saved at once, over it
    h.scheduler.holdBackgroundWork(false);
    h.scheduler.runUntilIdle();
    EXPECT_EQ(describe(h.store->pages()), (LayoutText{{"Post", "Notes"}}));
    EXPECT_EQ(h.storage->stored, h.store->pages());
}
