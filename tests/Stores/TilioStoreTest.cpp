/*
 * Tests the store's observable fields, saving, derived lists, launching, reloading and layout
 * restoring on a StoreHarness. Each test loads a layout through loadStore, so the storage counters
 * start at zero, then runs store operations and checks three things: how many notifications a
 * Recorder counted per field, how many saves CountingStorage saw, and whether the stored pages
 * match the store's. Background and main-queue work runs only when the manual scheduler is driven,
 * which lets tests interleave reloads and launch completions. Several tests also destroy the store
 * from inside an observer or a completion.
 */
#include <gtest/gtest.h>

#include "Platform/Logger.hpp"
#include "Stores/LayoutText.hpp"
#include "Stores/StoreTestSupport.hpp"
#include "Support/TilioNotificationName.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

using Field = TilioStore::Field;

// Counts notifications per field.
struct Recorder {
    explicit Recorder(TilioStore& store) {
        // Each count sits at the field's integer value, so every field observed here must have a
        // value below 5, the size of counts.
        for (auto field : {Field::pages, Field::searchQuery, Field::searchFocusRequestID, Field::isLoading,
                           Field::openFolderID})
            tokens.push_back(store.observe(field, [this, field] { ++counts[static_cast<int>(field)]; }));
    }
    int operator[](Field field) const { return counts[static_cast<int>(field)]; }
    int counts[5] = {};
    // The tokens keep the five subscriptions alive exactly as long as the Recorder.
    std::vector<ObservationToken> tokens;
};

std::vector<std::string> shownNames(const std::vector<LaunchItem>& items) {
    std::vector<std::string> names;
    // A custom name, when set, is what the user sees, so it wins over the display name.
    for (const auto& item : items) names.push_back(item.customDisplayName.value_or(item.displayName));
    return names;
}

}  // namespace

TEST(TilioStore, WholeValueWritesNotifyOnlyWhenTheValueDiffers) {
    StoreHarness h;
    h.loadStore(makeLayout({{"a"}}));
    auto& store = *h.store;
    Recorder recorded(store);

    store.setSearchQuery("caf\xC3\xA9");
    // The second write changes the stored bytes but not the canonical value, so the count stays at
    // 1 from the first write.
    store.setSearchQuery("cafe\xCC\x81");  // canonically equal: stored, nobody told
    EXPECT_EQ(store.searchQuery(), "cafe\xCC\x81");
    EXPECT_EQ(recorded[Field::searchQuery], 1);

    // Reset to 0 first, so the two requests below move the ID 0 to 1 to 2, and each step notifies
    // once.
    store.setSearchFocusRequestID(0);
    store.requestSearchFocus();
    store.requestSearchFocus();
    EXPECT_EQ(store.searchFocusRequestID(), 2);
    EXPECT_EQ(recorded[Field::searchFocusRequestID], 2);

    const auto folder = Uuid::random();
    store.setOpenFolderID(folder);
    store.setOpenFolderID(folder);
    // The repeated ID is not a change, but clearing to nullopt is, so this gives 2 notifications.
    store.setOpenFolderID(std::nullopt);
    EXPECT_EQ(recorded[Field::openFolderID], 2);

    // A reload of an unchanged file writes equal pages: no one is told.
    h.center.post(TilioNotificationName::pagesDidChangeExternally);
    h.scheduler.runUntilIdle();
    // One load after the counters were reset: the reload read the file, but its equal pages told
    // nobody.
    EXPECT_EQ(h.storage->loads, 1);
    EXPECT_EQ(recorded[Field::pages], 0);
    EXPECT_EQ(recorded[Field::isLoading], 0);
}

TEST(TilioStore, EveryChangingOperationNotifiesAndSavesOnceAndNoOpDoesNeither) {
    StoreHarness h;
    h.loadStore(makeLayout({{"a", "b", "F[x,y]"}, {"c"}}));
    auto& store = *h.store;
    const auto id = [&](const char* name) { return idOf(store.pages(), name); };
    Recorder recorded(store);

    struct Step {
        const char* what;
        std::function<void()> run;
        bool changes;
    };
    // The steps run in order on one store and depend on each other's names; after the first step
    // "a" no longer exists, so the blank rename finds nothing. Each step expects exactly one save
    // and one pages notification when it changes the layout, and neither when it does not.
    const std::vector<Step> steps = {
        {"rename", [&] { store.renameItem(id("a"), "Alpha"); }, true},
        {"rename to the same name", [&] { store.renameItem(id("Alpha"), "Alpha"); }, true},
        {"blank rename", [&] { store.renameItem(id("a"), "  "); }, false},
        {"reorder to its own slot", [&] { store.reorder(id("b"), 1); }, false},
        {"reorder", [&] { store.reorder(id("b"), 0); }, true},
        {"move to a missing page", [&] { store.moveRootItem(id("b"), 7, 0); }, false},
        {"move between pages", [&] { store.moveRootItem(id("c"), 0, 0); }, true},
        {"drop onto itself", [&] { store.dropRootItem(id("b"), id("b")); }, false},
        {"drop onto a folder", [&] { store.dropRootItem(id("b"), id("F")); }, true},
        {"ungroup an application", [&] { store.ungroupFolder(id("c")); }, false},
        {"ungroup", [&] { store.ungroupFolder(id("F")); }, true},
        {"insert a page", [&] { store.insertEmptyPage(9); }, true},
        {"hide", [&] { store.hideItem(*findNamed(store.pages(), "x")); }, true},
        {"hide again", [&] { store.hideItem(*findNamed(store.pages(), "x")); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const int saves = h.storage->saves;
        const int notified = recorded[Field::pages];
        step.run();
        EXPECT_EQ(h.storage->saves - saves, step.changes ? 1 : 0);
        EXPECT_EQ(recorded[Field::pages] - notified, step.changes ? 1 : 0);
        // Checked after every step, so the storage can never lag behind the shown layout.
        EXPECT_EQ(h.storage->stored, store.pages());
    }

    // The uninstall flow's removal changes the layout but leaves saving to its caller.
    const int saves = h.storage->saves;
    // Removing the record does not save, so the test saves by hand before comparing the storage.
    store.removeApplicationRecord(*findNamed(store.pages(), "y"));
    EXPECT_EQ(h.storage->saves, saves);
    EXPECT_EQ(findNamed(store.pages(), "y"), nullptr);
    store.savePages();
    EXPECT_EQ(h.storage->stored, store.pages());
}

TEST(TilioStore, RemovingTheOpenFolderClosesIt) {
    StoreHarness h;
    h.loadStore(makeLayout({{"F[x]", "a"}}));
    auto& store = *h.store;
    store.setOpenFolderID(idOf(store.pages(), "F"));
    Recorder recorded(store);
    // Moving x, F's only member, to the root leaves the open folder ID cleared, and each of the
    // two fields notifies once.
    store.moveItemToRootPage(idOf(store.pages(), "x"), 0, 0);
    EXPECT_FALSE(store.openFolderID().has_value());
    EXPECT_EQ(recorded[Field::openFolderID], 1);
    EXPECT_EQ(recorded[Field::pages], 1);
}

TEST(TilioStore, MemoisedListsNeverOutliveAChangeOfThePages) {
    StoreHarness h;
    h.loadStore(makeLayout({{"Mail", "Maps", "Music"}}));
    auto& store = *h.store;
    store.setSearchQuery("ma");
    EXPECT_EQ(shownNames(store.visibleItems()), (std::vector<std::string>{"Mail", "Maps"}));
    store.renameItem(idOf(store.pages(), "Music"), "Mango");
    // If the filtered list were still memoised from before the rename, "Mango" would be missing
    // although it matches "ma".
    EXPECT_EQ(shownNames(store.visibleItems()), (std::vector<std::string>{"Mail", "Maps", "Mango"}));

    store.setSearchQuery("");
    const auto before = store.visiblePages(35, TilioLaunchSort::mostUsed);
    h.launcher->requests.clear();
    // Opening needs a real bundle folder.
    const auto bundle = std::filesystem::temp_directory_path() / ("tilio-store-" + Uuid::random().toString() + ".app");
    std::filesystem::create_directories(bundle);
    // The edited pages are put into storage and reloaded through the external-change notification,
    // so the store's copy of Maps points at the real folder.
    auto pages = store.pages();
    for (auto& item : pages[0].items)
        if (item.displayName == "Maps") item.url = Url::fileUrl(bundle, true);
    h.storage->stored = pages;
    h.center.post(TilioNotificationName::pagesDidChangeExternally);
    h.scheduler.runUntilIdle();
    store.open(*findNamed(store.pages(), "Maps"));
    ASSERT_EQ(h.launcher->requests.size(), 1u);
    // A successful completion raises Maps's open count, which puts it first under mostUsed, where
    // it was not before.
    h.launcher->requests[0].completion(LaunchedApplication{4242, bundle});
    EXPECT_EQ(store.visiblePages(35, TilioLaunchSort::mostUsed)[0][0].displayName, "Maps");
    EXPECT_NE(before[0][0].displayName, "Maps");
    std::filesystem::remove_all(bundle);
}

TEST(TilioStore, VisiblePagesCutFlatListsButShowStoredPagesAsTheyAre) {
    StoreHarness h;
    // 20 items, an empty page, then 16 items with folder F (holding m) and "~h". 37 root items are
    // visible, and 39 items exist in total, counting m and h.
    auto layout = makeLayout({numbered("a", 20), {}, numbered("b", 16) + PageText{"F[m]", "~h"}});
    h.loadStore(layout);
    auto& store = *h.store;

    const auto plain = store.visiblePages(35, TilioLaunchSort::defaultOrder);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_TRUE(plain[1].empty());
    EXPECT_EQ(plain[2].back().displayName, "F");

    const auto flat = store.visiblePages(35, TilioLaunchSort::alphabetical);  // 20 + 16 + the member
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0].size(), 35u);
    EXPECT_EQ(flat[1].size(), 2u);
    // With one item per page the 37 items give 37 pages; a page size of 0 gives the same, so it
    // acts as 1.
    EXPECT_EQ(store.visiblePages(0, TilioLaunchSort::recent).size(), 37u);
    EXPECT_EQ(store.visiblePages(1, TilioLaunchSort::recent).size(), 37u);

    store.setSearchQuery("  \n");
    // A query of only whitespace counts as no query: the three stored pages come back, the empty
    // one included.
    EXPECT_EQ(store.visiblePages(35, TilioLaunchSort::defaultOrder).size(), 3u);
    store.setSearchQuery("?!");
    EXPECT_TRUE(store.visiblePages(35, TilioLaunchSort::defaultOrder).empty());
    EXPECT_TRUE(store.visibleItems().empty());
    store.setSearchQuery("zzzz");
    EXPECT_TRUE(store.visiblePages(35, TilioLaunchSort::alphabetical).empty());

    store.setSearchQuery("");
    EXPECT_EQ(store.visibleItems().size(), 37u);  // folders as items, members not
    // visibleItems leaves out F's member and the "~h" item; items includes both, 37 + 2 = 39.
    EXPECT_EQ(store.items().size(), 39u);         // everything

    EXPECT_EQ(shownNames(store.children(idOf(store.pages(), "F"))), (std::vector<std::string>{"m"}));
    EXPECT_TRUE(store.children(idOf(store.pages(), "a0")).empty());
    EXPECT_TRUE(store.children(Uuid::random()).empty());
}

TEST(TilioStore, ReadsInsideATrackingScopeSubscribeToWhatWasRead) {
    StoreHarness h;
    h.loadStore(makeLayout({{"a"}}));
    auto& store = *h.store;
    int changes = 0;
    auto tracking = ObservationTracking::track([&] { (void)store.visiblePages(35, TilioLaunchSort::defaultOrder); },
                                               [&] { ++changes; });
    // Only what the tracked closure read is subscribed, so the open-folder change below does not
    // fire.
    EXPECT_EQ(tracking.trackedFieldCount(), 2u);  // pages and the search text
    store.setOpenFolderID(Uuid::random());
    EXPECT_EQ(changes, 0);
    store.setSearchQuery("a");
    store.setSearchQuery("b");
    EXPECT_EQ(changes, 1);  // once, at the first change
}

TEST(TilioStore, AnObserverMayEndSubscriptionsOrDestroyTheStore) {
    StoreHarness h;
    h.loadStore(makeLayout({{"a", "b"}}));
    int later = 0;
    ObservationToken second;
    // The first observer ends the second subscription during the same notification, so the second
    // is never called.
    auto first = h.store->observe(Field::pages, [&] { second.reset(); });
    second = h.store->observe(Field::pages, [&] { ++later; });
    h.store->reorder(idOf(h.store->pages(), "b"), 0);
    EXPECT_EQ(later, 0);

    auto destroyer = h.store->observe(Field::pages, [&] { h.store.reset(); });
    auto after = h.store->observe(Field::pages, [&] { ++later; });
    h.store->reorder(idOf(h.store->pages(), "b"), 1);
    EXPECT_EQ(h.store, nullptr);
    EXPECT_EQ(later, 0);
    // Both reorders were saved although the second notification destroyed the store, so each save
    // happens before observers are told.
    EXPECT_EQ(h.storage->saves, 2);
}

TEST(TilioStore, OpenLaunchesOnlyApplicationBundlesAndRecordsASuccessfulLaunch) {
    const auto bundle = std::filesystem::temp_directory_path() / ("tilio-open-" + Uuid::random().toString()) / "Mail.app";
    std::filesystem::create_directories(bundle);
    StoreHarness h;
    // Mail gets a real bundle and an open count of 4, Web a web URL, and Doc the file kind with
    // that same bundle; Gone keeps the URL makeLayout gives it.
    auto layout = makeLayout({{"Mail", "F[x]", "Web", "Gone", "Doc"}});
    for (auto& item : layout[0].items) {
        if (item.displayName == "Mail") item.url = Url::fileUrl(bundle, true);
        if (item.displayName == "Mail") item.openCount = 4;
        if (item.displayName == "Web") item.url = "https://example.com/";
        if (item.displayName == "Doc") {
            item.kind = LaunchItemKind::file;
            item.url = Url::fileUrl(bundle, true);
        }
    }
    h.loadStore(layout);
    auto& store = *h.store;
    std::vector<std::string> logged;
    Logger::shared().setSink([&](const std::string& line) { logged.push_back(line); });

    // Each of the four is refused without asking the launcher and writes one log line.
    for (const char* name : {"F", "Web", "Gone", "Doc"}) store.open(*findNamed(store.pages(), name));
    EXPECT_TRUE(h.launcher->requests.empty());
    EXPECT_EQ(logged.size(), 4u);

    // A failed launch changes nothing.
    store.open(*findNamed(store.pages(), "Mail"));
    ASSERT_EQ(h.launcher->requests.size(), 1u);
    EXPECT_EQ(h.launcher->requests[0].bundle, bundle);
    // A failed completion keeps the count at 4 and saves nothing.
    h.launcher->requests[0].completion(Error{"no executable"});
    EXPECT_EQ(findNamed(store.pages(), "Mail")->openCount, 4);
    EXPECT_EQ(h.storage->saves, 0);

    store.open(*findNamed(store.pages(), "Mail"));
    // The second request's success raises the count from 4 to 5, stamps the scheduler's virtual
    // time and saves once.
    h.launcher->requests[1].completion(LaunchedApplication{77, bundle / "Contents/MacOS/Mail"});
    const auto* mail = findNamed(store.pages(), "Mail");
    EXPECT_EQ(mail->openCount, 5);
    EXPECT_EQ(mail->lastOpenedAt, Date::now(h.scheduler.clock()));
    EXPECT_EQ(h.storage->saves, 1);

    // Removed while launching: nothing recorded, nothing saved.
    store.open(*mail);
    store.removeApplicationRecord(*findNamed(store.pages(), "Mail"));
    // The completion finds the record gone, so the count stays at one save.
    h.launcher->requests[2].completion(LaunchedApplication{78, bundle});
    EXPECT_EQ(h.storage->saves, 1);

    // The sink captures logged by reference, so it has to be removed before logged goes out of
    // scope.
    Logger::shared().setSink(nullptr);
    std::filesystem::remove_all(bundle.parent_path());
}

TEST(TilioStore, ExternalChangesReloadTheFileEachTimeInOrder) {
    StoreHarness h;
    h.loadStore(makeLayout({{"a"}}));
    Recorder recorded(*h.store);
    h.scheduler.holdBackgroundWork(true);
    h.storage->stored = makeLayout({{"b"}});
    h.center.post(TilioNotificationName::pagesDidChangeExternally);
    h.scheduler.runUntilIdle();
    // The first reload has read {b} but not yet applied it when the second notification arrives.
    h.scheduler.runOneBackgroundTask();  // the first reload reads {b}
    h.storage->stored = makeLayout({{"c"}});
    h.center.post(TilioNotificationName::pagesDidChangeExternally);
    h.scheduler.holdBackgroundWork(false);
    h.scheduler.runUntilIdle();
    EXPECT_EQ(h.storage->loads, 2);
    EXPECT_EQ(describe(h.store->pages()), (LayoutText{{"c"}}));
    // Each notification did its own read, 2 loads in all, and the pages changed twice, to {b} and
    // then to {c}.
    EXPECT_EQ(recorded[Field::pages], 2);

    // After the store is gone the notification does nothing.
    h.store.reset();
    h.center.post(TilioNotificationName::pagesDidChangeExternally);
    h.scheduler.runUntilIdle();
    EXPECT_EQ(h.storage->loads, 2);

    // An unreadable file empties the layout and ends the loading state.
    StoreHarness fresh;
    // The storage was never seeded, so the load returns no pages.
    fresh.makeStore();
    fresh.store->markPreparingForInitialPresentation();
    EXPECT_TRUE(fresh.store->isLoading());
    fresh.center.post(TilioNotificationName::pagesDidChangeExternally);
    fresh.scheduler.runUntilIdle();
    EXPECT_TRUE(fresh.store->pages().empty());
    EXPECT_FALSE(fresh.store->isLoading());
}

// A carry given up puts back the layout its hand-in changed, but never over a
// change that came meanwhile (a rescan, a reload): that one stays.
TEST(TilioStore, RestoringALayoutPutsItBackOnlyWhileNothingElseChangedIt) {
    StoreHarness h;
    h.loadStore(makeLayout({{"a", "b", "c"}, {"d"}}));
    auto& store = *h.store;
    const auto id = [&](const char* name) { return idOf(store.pages(), name); };
    Recorder recorded(store);
    const auto before = store.pages();

    store.moveRootItem(id("c"), 1, 0);
    auto handedIn = store.pages();
    int saves = h.storage->saves;
    int notified = recorded[Field::pages];
    // The current pages still equal the handed-in layout, so the earlier layout comes back with
    // one save and one notification.
    EXPECT_TRUE(store.restoreLayout(before, handedIn));
    EXPECT_EQ(describe(store.pages()), describe(before));
    EXPECT_EQ(h.storage->saves - saves, 1);
    EXPECT_EQ(recorded[Field::pages] - notified, 1);
    EXPECT_EQ(h.storage->stored, before);

    store.moveRootItem(id("c"), 1, 0);
    handedIn = store.pages();
    store.renameItem(id("b"), "Beta");  // meanwhile
    const auto changed = store.pages();
    saves = h.storage->saves;
    notified = recorded[Field::pages];
    // The rename made the current pages differ from the handed-in layout, so the restore is
    // refused and nothing is saved or notified.
    EXPECT_FALSE(store.restoreLayout(before, handedIn));
    EXPECT_EQ(describe(store.pages()), describe(changed)) << "the later change is kept";
    EXPECT_EQ(h.storage->saves, saves);
    EXPECT_EQ(recorded[Field::pages], notified);

    EXPECT_TRUE(store.restoreLayout(changed, changed)) << "nothing to put back";
    // The restore reports success, but with the pages already equal there is nothing to save.
    EXPECT_EQ(h.storage->saves, saves);
}
