/*
 * Checks that long random sequences of store operations keep a layout whole. randomLayout builds
 * one to five pages of random applications, hidden items and folders, then numbers each page
 * densely. expectInvariants asserts the structural rules after every step. The test drives the
 * store through a StoreHarness, counting saves on its storage and notifications on the pages
 * field. Each step may notify at most once, must save once per notification, and must save
 * whenever the pages differ. removeApplicationRecord, which does not save, is followed by an
 * explicit savePages.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "Stores/LayoutText.hpp"
#include "Stores/StoreTestSupport.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Names come from one counter, so each is unique. About 12 percent of root entries are folders of
// one to four members, each member hidden one time in ten, and 6 percent are hidden applications.
std::vector<LaunchPage> randomLayout(std::mt19937& random) {
    std::uniform_int_distribution<int> pageCount(1, 5), rootCount(0, 35), percent(0, 99), members(1, 4);
    LayoutText text;
    int next = 0;
    const int pages = pageCount(random);
    for (int p = 0; p < pages; ++p) {
        PageText page;
        const int roots = rootCount(random);
        for (int r = 0; r < roots; ++r) {
            const auto name = "i" + std::to_string(next++);
            const int kind = percent(random);
            if (kind < 12) {
                std::string folder = name + "[";
                const int count = members(random);
                for (int m = 0; m < count; ++m) {
                    if (m) folder += ",";
                    folder += (percent(random) < 10 ? "~m" : "m") + std::to_string(next++);
                }
                page.push_back(folder + "]");
            } else {
                page.push_back(kind < 18 ? "~" + name : name);
            }
        }
        text.push_back(page);
    }
    auto layout = makeLayout(text);
    // compactVisibleSiblingOrder is applied to each page so that the first check, which demands
    // dense numbering, holds from the start.
    PageLayout numbering(layout);
    for (std::size_t p = 0; p < layout.size(); ++p) numbering.compactVisibleSiblingOrder(p);
    return layout;
}

// Everything an operation must leave intact, with a line saying what broke.
void expectInvariants(const std::vector<LaunchPage>& pages, bool densePerGroup, const std::string& step) {
    // A failed ASSERT only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test.
    SCOPED_TRACE(step);
    ASSERT_FALSE(pages.empty()) << "no page left";
    const auto order = PageLayout::pageOrder(pages);
    for (std::size_t k = 0; k < order.size(); ++k)
        ASSERT_EQ(pages[order[k]].sortIndex, static_cast<std::int64_t>(k)) << "pages not numbered in page order";

    // Ids are collected across all pages, so an item duplicated onto another page is caught as
    // well.
    std::set<Uuid> ids;
    for (const auto& page : pages) {
        std::set<std::optional<Uuid>> parents;
        for (const auto& item : page.items) {
            ASSERT_TRUE(ids.insert(item.id).second) << "item " << item.displayName << " twice";
            parents.insert(item.parentID);
            // A member must sit on the same page as its folder, and that parent must be a folder.
            if (item.parentID) {
                const auto folder = PageLayout::findItem(page, *item.parentID);
                ASSERT_TRUE(folder.has_value()) << item.displayName << " is not on its folder's page";
                ASSERT_EQ(page.items[*folder].kind, LaunchItemKind::folder);
            }
        }
        ASSERT_LE(page.rootItems().size(), PageLayout::pageCapacity) << "page over capacity";
        // Each group, meaning the root items or one folder's members, is checked in display order:
        // numbered 0 to k-1, or, when hides may leave gaps, strictly increasing.
        for (const auto& parent : parents) {
            const auto group = PageLayout::displayOrder(page, parent);
            for (std::size_t k = 0; k < group.size(); ++k) {
                const auto sortIndex = page.items[group[k]].sortIndex;
                if (densePerGroup) {
                    ASSERT_EQ(sortIndex, static_cast<std::int64_t>(k)) << page.items[group[k]].displayName;
                } else if (k > 0) {
                    ASSERT_GT(sortIndex, page.items[group[k - 1]].sortIndex) << page.items[group[k]].displayName;
                }
            }
        }
    }
}

struct Seed {
    unsigned seed;
    bool withHides;  // hiding leaves gaps in the numbering, by design
};

}  // namespace

TEST(LayoutInvariants, LongRandomOperationSequencesKeepTheLayoutWhole) {
    for (const auto [seed, withHides] : std::vector<Seed>{{1, false}, {7, false}, {42, false}, {2024, false},
                                                           {3, true}, {99, true}}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        StoreHarness h;
        h.loadStore(randomLayout(random));
        auto& store = *h.store;
        ASSERT_NO_FATAL_FAILURE(expectInvariants(store.pages(), true, "start"));

        int notified = 0;
        auto token = store.observe(TilioStore::Field::pages, [&] { ++notified; });
        // Operation 9, hideItem, is drawn only in hiding runs. Slots from -2 to 40 and page
        // positions from -1 to the page count reach past both ends, to exercise clamping and
        // refusal.
        std::uniform_int_distribution<int> operation(0, withHides ? 9 : 8), slot(-2, 40), percent(0, 99);
        for (int step = 0; step < 400; ++step) {
            const auto items = store.items();
            // Removals can empty the store, which ends the run.
            if (items.empty()) break;
            const auto pick = [&] { return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)]; };
            const auto page = [&] {
                return std::uniform_int_distribution<std::int64_t>(-1, static_cast<std::int64_t>(store.pages().size()))(
                    random);
            };
            const auto before = store.pages();
            const int saves = h.storage->saves;
            const int notes = notified;
            std::string what;
            bool savesItself = true;
            switch (operation(random)) {
                case 0: what = "reorder"; store.reorder(pick().id, slot(random)); break;
                case 1: what = "moveRootItem"; store.moveRootItem(pick().id, page(), slot(random)); break;
                case 2: what = "moveItemToRootPage"; store.moveItemToRootPage(pick().id, page(), slot(random)); break;
                // Two values lead to dropRootItem, so drops come twice as often as the other
                // operations.
                case 3: case 4: what = "dropRootItem"; store.dropRootItem(pick().id, pick().id); break;
                case 5: what = "ungroupFolder"; store.ungroupFolder(pick().id); break;
                case 6:
                    what = "insertEmptyPage";
                    if (percent(random) < 30) store.insertEmptyPage(page());
                    break;
                case 7: what = "renameItem"; store.renameItem(pick().id, percent(random) < 20 ? " " : "n" + std::to_string(step)); break;
                case 8:
                    what = "removeApplicationRecord";
                    if (percent(random) < 15) {
                        store.removeApplicationRecord(pick());
                        savesItself = false;
                    }
                    break;
                case 9: what = "hideItem"; store.hideItem(pick()); break;
            }
            const auto label = "step " + std::to_string(step) + " " + what;
            ASSERT_NO_FATAL_FAILURE(expectInvariants(store.pages(), !withHides, label));
            const int savedNow = h.storage->saves - saves;
            const int notifiedNow = notified - notes;
            // For self-saving operations each notification must match one save, any change in the
            // pages needs exactly one, and a save must store the current pages.
            ASSERT_LE(notifiedNow, 1) << label;
            if (savesItself) {
                ASSERT_EQ(savedNow, notifiedNow) << label << ": one save per change, none without";
                if (store.pages() != before) {
                    ASSERT_EQ(savedNow, 1) << label;
                }
                if (savedNow == 1) {
                    ASSERT_EQ(h.storage->stored, store.pages()) << label;
                }
            } else {
                // removeApplicationRecord leaves saving to the caller, so it must not save;
                // savePages then writes its result before the next step.
                ASSERT_EQ(savedNow, 0) << label;
                store.savePages();
            }
        }
    }
}
