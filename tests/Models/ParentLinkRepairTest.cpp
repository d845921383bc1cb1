/*
 * Tests `ParentLinkRepair`, which clears parent links that lead nowhere: to a missing item, the
 * item itself, or a cycle. Links that reach a root stay as they are. `itemsWithParents` builds
 * one-letter items with links set from a map. The table test checks which items become roots and
 * that items keep their places. Further tests check that a parent on another page counts as
 * missing, and that the store, loading a broken layout file, shows every application and saves the
 * repaired links.
 */
#include <gtest/gtest.h>

#include <map>

#include "Models/ParentLinkRepair.hpp"
#include "Models/TilioData.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Services/TilioDatabase.hpp"
#include "Stores/DatabaseLayoutStorage.hpp"
#include "Stores/LayoutText.hpp"
#include "Stores/StoreTestSupport.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Items named by one letter; `parents` maps a name to its parent's name
// ("?" a parent that is on no page).
std::vector<LaunchItem> itemsWithParents(const std::string& names, const std::map<char, char>& parents,
                                         std::map<char, Uuid>& ids) {
    // Records each item's id under its name; '?' gets a fresh id that no item has.
    std::vector<LaunchItem> items;
    for (char name : names) {
        items.push_back(makeApp(std::string(1, name)));
        ids[name] = items.back().id;
    }
    ids['?'] = Uuid::random();
    for (auto& item : items)
        if (auto parent = parents.find(item.displayName[0]); parent != parents.end()) item.parentID = ids.at(parent->second);
    return items;
}

// Concatenates root names in item order, so the expected strings also fix that order.
std::string rootNames(const std::vector<LaunchItem>& items) {
    std::string roots;
    for (const auto& item : items)
        if (!item.parentID) roots += item.displayName;
    return roots;
}

}  // namespace

TEST(ParentLinkRepair, ItemsWhoseParentsLeadNowhereBecomeRootsInPlace) {
    struct Case {
        const char* shape;
        std::map<char, char> parents;
        std::string roots;
    };
    // For example, in the cycle of three with a tail, a, b and c become roots while d keeps its
    // link to a; in the chain, only c loses its link; when the cycle is reached from below, b and
    // c are cut and d and e keep theirs.
    const std::vector<Case> cases = {
        {"sound links", {{'b', 'a'}, {'c', 'a'}, {'d', 'b'}}, "ae"},
        {"missing parent", {{'b', '?'}}, "abcde"},
        {"own parent", {{'c', 'c'}}, "abcde"},
        {"two items naming each other", {{'a', 'b'}, {'b', 'a'}}, "abcde"},
        {"cycle of three with a tail into it", {{'a', 'b'}, {'b', 'c'}, {'c', 'a'}, {'d', 'a'}}, "abce"},
        {"chain ending at a missing parent", {{'a', 'b'}, {'b', 'c'}, {'c', '?'}}, "cde"},
        {"cycle reached from below", {{'e', 'd'}, {'d', 'c'}, {'c', 'b'}, {'b', 'c'}}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        std::map<char, Uuid> ids;
        auto items = itemsWithParents("abcde", c.parents, ids);
        const auto before = items;
        ParentLinkRepair::repair(items);
        EXPECT_EQ(rootNames(items), c.roots);
        ASSERT_EQ(items.size(), before.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].id, before[i].id) << "items keep their places";
            // Repair only removes links; any link left must be the one the item had.
            if (items[i].parentID) {
                EXPECT_EQ(items[i].parentID, before[i].parentID);
            }
        }
    }
}

TEST(ParentLinkRepair, AParentOnAnotherPageDoesNotCount) {
    auto pages = makeLayout({{"Games[x]"}, {"y"}});
    pages[1].items[0].parentID = pages[0].items[0].id;
    // Returns how many links it cleared: here one, the link to the other page.
    EXPECT_EQ(ParentLinkRepair::repair(pages), 1u);
    EXPECT_EQ(describe(pages), (LayoutText{{"Games[x]"}, {"y"}}));
}

// A layout file with a parent cycle and a missing parent, read by the store
// through the real layout file: every application is on screen, and the next
// save stores the repaired links.
TEST(ParentLinkRepair, TheStoreShowsEveryApplicationOfABrokenLayoutFile) {
    fixtures::TemporaryFolder folder{"tilio-parent-links"};
    std::map<char, Uuid> ids;
    // a and b name each other, c names a missing parent, e is its own parent, and d is already a
    // root.
    auto items = itemsWithParents("abcde", {{'a', 'b'}, {'b', 'a'}, {'c', '?'}, {'e', 'e'}}, ids);
    // Written to disk before the store exists, so the store reads the broken links from the file.
    ASSERT_TRUE(AtomicFile::write(folder / "pages.json", TilioData{{LaunchPage{Uuid::random(), 0, items}}}.encode()));

    ManualScheduler scheduler;
    NotificationCenter center;
    auto database = std::make_shared<TilioDatabase>(folder / "pages.json", &scheduler);
    TilioStore::Dependencies dependencies;
    dependencies.scheduler = &scheduler;
    dependencies.storage = std::make_shared<DatabaseLayoutStorage>(database);
    dependencies.launcher = std::make_shared<FakeLauncher>();
    dependencies.homeFolder = folder.path();
    dependencies.notificationCenter = &center;
    // Returns no directory monitor.
    dependencies.makeDirectoryMonitor = [](auto, auto) { return std::unique_ptr<ApplicationDirectoryMonitor>(); };
    TilioStore store(std::move(dependencies));
    store.prepareCachedApplicationsForPresentation();
    // Runs the queued work so loading and preparation finish before the checks.
    scheduler.runUntilIdle();

    std::string shown;
    for (const auto& item : store.visibleItems()) shown += item.displayName;
    // Sorted, because the shown order follows the layout rather than the names.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, "abcde");

    // After a save, reading the file back must show no item with a parent.
    store.savePages();
    for (const auto& page : database->loadPages())
        for (const auto& item : page.items) EXPECT_FALSE(item.parentID) << item.displayName;
}
