/*
 * Tests HiddenApplications' functions on layouts built by makeLayout, where a leading ~ marks a
 * hidden item and Name[...] a folder, and the store's hide and unhide operations through
 * StoreHarness, whose storage counts saves. The store operations are checked to edit the store's
 * current layout, to write once per call and to skip writing when nothing changes; FailingStorage
 * shows a failed save reaching the caller.
 */
#include <gtest/gtest.h>

#include "LayoutText.hpp"
#include "StoreTestSupport.hpp"
#include "Stores/HiddenApplications.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Display names in list order, for comparing whole results.
std::vector<std::string> names(const std::vector<LaunchItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.displayName);
    return out;
}

// Loads whatever stored holds but fails every trySavePages with "disk full"; savePages does
// nothing.
class FailingStorage final : public LayoutStorage {
public:
    std::vector<LaunchPage> loadPages() override { return stored; }
    void savePages(const std::vector<LaunchPage>&) override {}
    Status trySavePages(const std::vector<LaunchPage>&) override { return Status::failure("disk full"); }
    std::vector<LaunchPage> stored;
};

}  // namespace

TEST(HiddenApplications, ListsHiddenApplicationsAndFolderMembersInStableNameOrder) {
    auto pages = makeLayout({{"a", "~Zoo", "Games[x,~Chess]"}, {"~apple", "~Chess"}});
    // Hidden items at the root, inside folders and on later pages are all listed, ordered by name
    // with letter case ignored: apple before Chess before Zoo.
    EXPECT_EQ(names(HiddenApplications::list(pages)), (std::vector<std::string>{"apple", "Chess", "Chess", "Zoo"}));
    const auto listed = HiddenApplications::list(pages);
    EXPECT_EQ(listed[1].id, idOf({pages[0]}, "Chess")) << "equal names keep layout order: the folder member first";
}

// Restoring or hiding through the store keeps what the store changed meanwhile.
TEST(HiddenApplications, StoreOperationsEditTheStoresOwnLayoutAndSaveOnce) {
    StoreHarness h;
    h.loadStore(makeLayout({{"a", "b", "~c", "Games[x,~y]"}}));
    // This reorder goes through the store and is saved, so the checks after unhide show that it
    // built on the reordered layout.
    h.store->reorder(idOf(h.store->pages(), "b"), 0);  // the panel moved b while settings were open
    ASSERT_EQ(h.storage->saves, 1);

    EXPECT_TRUE(h.store->unhideItem(idOf(h.store->pages(), "y")));
    EXPECT_EQ(h.storage->saves, 2);
    EXPECT_EQ(describe(h.storage->stored), (LayoutText{{"b", "a", "Games[x,y]"}})) << "y back in its folder, b kept";
    // Unhiding an item that is already visible still succeeds.
    EXPECT_TRUE(h.store->unhideItem(idOf(h.store->pages(), "y"))) << "nothing to do is no failure";
    EXPECT_EQ(h.storage->saves, 2) << "an unchanged layout is not saved";

    // Existing visible app: hidden where it stands, descriptive fields refreshed; a new one appended hidden.
    LaunchItem newerA = makeApp("a");
    // Made with makeApp("a") and then renamed, so the stored a is matched by something other than
    // its display name.
    newerA.displayName = "A Pro";
    newerA.sourcePath = "/opt/A Pro.app";
    LaunchItem fresh = makeApp("fresh");
    EXPECT_TRUE(h.store->hideApplications({newerA, fresh}));
    EXPECT_EQ(h.storage->saves, 3) << "one save for the whole choice";
    const LaunchItem* a = findNamed(h.storage->stored, "A Pro");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isHidden);
    EXPECT_EQ(a->id, idOf(h.store->pages(), "A Pro")) << "same record, same place";
    EXPECT_EQ(a->sourcePath, "/opt/A Pro.app");
    const LaunchItem* added = findNamed(h.storage->stored, "fresh");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->isHidden);
    // The loop checks that fresh's sortIndex is above every other root item on page 0, hidden c
    // included; members of a folder are skipped because their indexes count within the folder.
    for (const auto& item : h.storage->stored[0].items) {
        if (item.parentID || item.id == added->id) continue;
        EXPECT_LT(item.sortIndex, added->sortIndex) << "after the page's last root item, hidden ones counted";
    }
    // The same choice again finds both already hidden with equal data.
    EXPECT_TRUE(h.store->hideApplications({newerA, fresh}));
    EXPECT_EQ(h.storage->saves, 3) << "already hidden with the same data: nothing written";
}

TEST(HiddenApplications, AddingFindsTheFirstPageWithRoomOrMakesOne) {
    struct Case {
        const char* what;
        LayoutText layout;
        std::size_t page;
        std::int64_t sortIndex;
    } cases[] = {
        {"no pages: a first page", {}, 0, 0},
        {"first page full, second has room", {numbered("p", 35), {"q"}}, 1, 1},
        {"hidden items leave room", {numbered("p", 34) + PageText{"~h", "~i"}}, 0, 36},
        {"every page full: a new one", {numbered("p", 35)}, 1, 0},
    };
    // Page capacity counts visible items only: in the third case 36 items already stand on page 0,
    // yet new goes there at index 36, after the hidden ones.
    for (const auto& c : cases) {
        auto pages = makeLayout(c.layout);
        HiddenApplications::addHidden(pages, makeApp("new"));
        ASSERT_GT(pages.size(), c.page) << c.what;
        const auto& last = pages[c.page].items.back();
        EXPECT_EQ(last.displayName, "new") << c.what;
        EXPECT_EQ(last.sortIndex, c.sortIndex) << c.what;
        EXPECT_TRUE(last.isHidden);
    }
    // Two copies of one application chosen together: the second updates the first.
    std::vector<LaunchPage> pages;
    LaunchItem first = makeApp("dup"), second = makeApp("dup");
    second.sourcePath = "/Other/dup.app";
    // Hiding into an empty layout creates the first page.
    EXPECT_TRUE(HiddenApplications::hide(pages, first));
    EXPECT_TRUE(HiddenApplications::hide(pages, second));
    // Both calls leave one item, carrying the second copy's path.
    ASSERT_EQ(pages[0].items.size(), 1u);
    EXPECT_EQ(pages[0].items[0].sourcePath, "/Other/dup.app");
}

TEST(HiddenApplications, AFailedSaveIsReportedToTheCaller) {
    StoreHarness h;
    auto storage = std::make_shared<FailingStorage>();
    storage->stored = makeLayout({{"a", "~b"}});
    // Built by hand so the store uses FailingStorage while the harness supplies the scheduler and
    // notification center.
    TilioStore::Dependencies dependencies;
    dependencies.scheduler = &h.scheduler;
    dependencies.storage = storage;
    dependencies.notificationCenter = &h.center;
    TilioStore store(std::move(dependencies));
    // Not loaded yet: the operation loads the cached file first instead of saving an empty layout.
    const Status status = store.unhideItem(idOf(storage->stored, "b"));
    // A Status converts to false on failure and carries the storage's message.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "disk full");
    // The in-memory layout keeps b visible even though saving it failed.
    EXPECT_EQ(describe(store.pages()), (LayoutText{{"a", "b"}}));
}
