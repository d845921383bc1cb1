/*
 * Checks LayoutMerge::merge, which folds a fresh application scan into a stored page layout and
 * returns the new pages. Stored records matched by bundle identifier, or by path when they have
 * none, keep their id, place, custom name, open count and added date while taking the scan's
 * description. Records missing from the scan leave unless the scan is empty, their root could not
 * be opened or their bundle is still on disk; a record whose path now holds an application with
 * another identifier leaves as well. New applications are appended to the first page with room.
 * Layouts are written and read back as LayoutText through makeLayout and describe, and the disk is
 * a set of paths handed to each merge call.
 */
#include <gtest/gtest.h>

#include <set>

#include "Stores/LayoutMerge.hpp"
#include "Stores/LayoutText.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Fixed time passed as the merge's clock; new applications must get it as their added date, as the
// new-application test checks.
const Date now{9000};
// The root the scanned items live under; naming it as not read protects every record below it.
const std::filesystem::path root = "/Applications";

// A scanned application as the scanner delivers it.
LaunchItem scanned(const std::string& name, std::optional<std::string> bundleID = std::nullopt,
                   const std::string& folder = "/Applications") {
    auto item = makeApp(name);
    // An identifier given explicitly, even an empty string, is kept as is; only nullopt falls back
    // to "test.<name>", which is what makeApp gives layout records of the same name, so by default
    // a scanned item matches its stored record.
    item.bundleIdentifier = bundleID ? bundleID : std::optional<std::string>("test." + name);
    // The path follows folder, so another folder describes the same bundle moved, and the default
    // folder reproduces makeApp's path.
    item.sourcePath = folder + "/" + name + ".app";
    item.url = Url::fileUrl(item.sourcePath, true);
    // Added date 1 differs from makeApp's 1000, so a test can tell whether the merged record kept
    // the stored date or took the scan's.
    item.addedAt = Date{1};
    return item;
}

// No root counts as read in full (some folder under each could not be read):
// a deleted application leaves all the same.
ApplicationScanResult scanOf(std::vector<LaunchItem> items, std::vector<std::filesystem::path> notRead = {}) {
    // Builds the result from the items and the roots that could not be opened; the member between
    // them stays empty in every test here.
    return ApplicationScanResult{std::move(items), {}, std::move(notRead)};
}

// Paths that still exist on the (imaginary) disk.
LayoutMerge::PathExists existing(std::set<std::string> paths) {
    // The set is moved into the lambda so the predicate owns it; a path counts as present only on
    // an exact string match.
    return [paths = std::move(paths)](const std::string& path) { return paths.contains(path); };
}

// Every name is scanned under the default folder and identifier, so each matches the record
// makeLayout built for that name.
std::vector<LaunchItem> scanOfNames(const std::vector<std::string>& names) {
    std::vector<LaunchItem> items;
    for (const auto& name : names) items.push_back(scanned(name));
    return items;
}

}  // namespace

TEST(LayoutMerge, KnownApplicationsKeepTheUsersArrangementAndTakeTheScannedDescription) {
    // Page 0 holds a and a folder F with member b; page 1 holds only hidden c. Nothing is reported
    // on disk, so whatever survives does so by matching the scan.
    auto pages = makeLayout({{"a", "F[b]"}, {"~c"}});
    for (auto& page : pages) {
        for (auto& item : page.items) {
            // Every item, F and c included, gets the same open count and last-opened date so the
            // checks can see stored usage survive; only a gets a custom name.
            item.customDisplayName = item.displayName == "a" ? std::optional<std::string>("Mine") : std::nullopt;
            item.openCount = 7;
            item.lastOpenedAt = Date{50};
        }
    }
    auto a = scanned("a");
    a.displayName = "A 2";
    a.version = "2.0";
    a.localizedDisplayNames = std::vector<std::string>{"A zwei"};
    // The scan has no bundle name for a, to check that an absent scanned field clears the stored
    // one.
    a.bundleName.reset();
    auto b = scanned("b", std::nullopt, "/Applications/Moved");  // same identifier, new folder
    // The folder F is not in the scan, yet the expected result still holds it with b inside.
    const auto merged = LayoutMerge::merge(pages, scanOf({a, b, scanned("c")}), now, existing({}));

    // The second page shows as empty because describe lists visible items only; hidden c is still
    // there, as the last check confirms.
    EXPECT_EQ(describe(merged), (LayoutText{{"Mine", "F[b]"}, {}}));
    const auto* mergedA = findNamed(merged, "Mine");
    EXPECT_EQ(mergedA->displayName, "A 2");
    EXPECT_EQ(mergedA->version, "2.0");
    EXPECT_EQ(mergedA->localizedDisplayNames, a.localizedDisplayNames);
    EXPECT_FALSE(mergedA->bundleName.has_value());  // absent in the scan: absent now
    // Id, open count and added date are compared with the stored record, found under its custom
    // name, to show the user's values survive while the description comes from the scan.
    EXPECT_EQ(mergedA->id, findNamed(pages, "Mine")->id);
    EXPECT_EQ(mergedA->openCount, 7);
    EXPECT_EQ(mergedA->addedAt, findNamed(pages, "Mine")->addedAt);
    // b takes the new path from the scan but stays a member of F, being matched by identifier.
    EXPECT_EQ(findNamed(merged, "b")->sourcePath, "/Applications/Moved/b.app");
    EXPECT_EQ(findNamed(merged, "b")->parentID, idOf(pages, "F"));
    EXPECT_TRUE(findNamed(merged, "c")->isHidden);
}

TEST(LayoutMerge, OnlyApplicationsThatAreReallyGoneLeave) {
    struct Case {
        const char* what;
        LayoutText before;
        std::vector<std::string> scan;
        std::set<std::string> onDisk;
        std::vector<std::filesystem::path> notRead;
        LayoutText after;
    };
    // Each case gives the layout, the names scanned, the paths still on disk, the roots that could
    // not be opened and the visible result. A record neither scanned nor on disk leaves; a folder
    // stays even when emptied; a page left with nothing is dropped; an unread root keeps what lies
    // under it, while an unread root elsewhere, or one matching only as a string prefix like
    // "/App" of "/Applications", does not; an empty scan changes nothing.
    const std::vector<Case> cases = {
        {"deleted application", {{"a", "b"}}, {"b"}, {}, {}, {{"b"}}},
        {"hidden, not scanned, but its bundle is still there", {{"~a", "b"}}, {"b"}, {"/Applications/a.app"}, {},
         {{"b"}}},
        {"folder of deleted applications stays empty", {{"F[x,y]", "b"}}, {"b"}, {}, {}, {{"F[]", "b"}}},
        {"page that lost everything goes", {{"a"}, {"x"}, {"b"}}, {"a", "b"}, {}, {}, {{"a"}, {"b"}}},
        // Only a root that could not be opened at all keeps what was under it.
        {"root not read at all", {{"a", "b"}}, {"b"}, {}, {root}, {{"a", "b"}}},
        {"another root not read", {{"a", "b"}}, {"b"}, {}, {"/Other"}, {{"b"}}},
        {"roots compared by whole components", {{"a", "b"}}, {"b"}, {}, {"/App"}, {{"b"}}},
        // Nothing found at all: a scan that failed, never an empty disk worth wiping the layout for.
        {"empty scan", {{"a", "b"}, {"c"}}, {}, {}, {}, {{"a", "b"}, {"c"}}},
        {"visible but not scanned while its bundle exists", {{"a", "b"}}, {"b"}, {"/Applications/a.app"}, {},
         {{"a", "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pages = makeLayout(c.before);
        // Each case starts from freshly built pages, so no ids carry over between cases.
        const auto merged = LayoutMerge::merge(pages, scanOf(scanOfNames(c.scan), c.notRead), now, existing(c.onDisk));
        EXPECT_EQ(describe(merged), c.after);
    }

    // The hidden application goes once its bundle is deleted too.
    const auto pages = makeLayout({{"~a", "b"}});
    // The same layout as the second case but with no bundle on disk; findNamed also sees hidden
    // items, so a null result means the record itself is gone.
    const auto merged = LayoutMerge::merge(pages, scanOf(scanOfNames({"b"})), now, existing({}));
    EXPECT_EQ(findNamed(merged, "a"), nullptr);

    // So does a record outside every scanned root once nothing is at its path.
    auto outside = makeLayout({{"a", "b"}});
    // This path lies under no scanned root, so only the disk check decides: the first merge drops
    // a, the second keeps it because its path is reported present.
    outside[0].items[0].sourcePath = "/opt/Elsewhere/a.app";
    EXPECT_EQ(describe(LayoutMerge::merge(outside, scanOf(scanOfNames({"b"})), now, existing({}))), (LayoutText{{"b"}}));
    EXPECT_EQ(describe(LayoutMerge::merge(outside, scanOf(scanOfNames({"b"})), now, existing({"/opt/Elsewhere/a.app"}))),
              (LayoutText{{"a", "b"}}));
}

TEST(LayoutMerge, AnApplicationReplacedAtItsPathLeavesItsOldRecord) {
    const auto pages = makeLayout({{"a", "b"}});
    auto renamed = scanned("a", "test.a.new");  // same bundle, new identifier
    // The old path is still reported on disk, yet the old record goes: the bundle at that path now
    // carries another identifier.
    const auto merged =
        LayoutMerge::merge(pages, scanOf({renamed, scanned("b")}), now, existing({"/Applications/a.app"}));
    // a now comes after b: it arrives as a new application appended after the page's last root
    // item, not in the old record's slot.
    EXPECT_EQ(describe(merged), (LayoutText{{"b", "a"}}));
    EXPECT_EQ(findNamed(merged, "a")->bundleIdentifier, "test.a.new");
}

TEST(LayoutMerge, ApplicationsWithoutIdentifierAreMatchedByPath) {
    auto pages = makeLayout({{"a", "b"}});
    for (auto& item : pages[0].items) item.bundleIdentifier = "";  // empty counts as none
    // scanned keeps the empty string rather than falling back to "test.a", so neither side has a
    // usable identifier and pairing goes by path.
    auto a = scanned("a", "");
    a.version = "2";
    auto b = scanned("b", "");
    b.version = "3";
    const auto merged = LayoutMerge::merge(pages, scanOf({a, b}), now, existing({}));
    // Order is kept and each record takes its own scanned version, so a and b were each paired
    // with their own record.
    EXPECT_EQ(describe(merged), (LayoutText{{"a", "b"}}));
    EXPECT_EQ(findNamed(merged, "a")->version, "2");
    EXPECT_EQ(findNamed(merged, "b")->version, "3");

    // Moved without an identifier: a new application at the new path, the old place is gone.
    auto moved = scanned("a", std::nullopt, "/Applications/Sub");
    // scanned would give the fallback identifier "test.a", so it is cleared to leave the moved
    // item with none.
    moved.bundleIdentifier.reset();
    auto unmoved = scanned("b");
    unmoved.bundleIdentifier.reset();
    auto plain = makeLayout({{"a", "b", "c"}});
    for (auto& item : plain[0].items) item.bundleIdentifier.reset();
    // c alone has an identifier and matches by it, while a and b must match by path.
    plain[0].items[2].bundleIdentifier = "test.c";
    const auto after = LayoutMerge::merge(plain, scanOf({moved, unmoved, scanned("c")}), now, existing({}));
    // The old a is neither at a scanned path nor on disk, so it leaves; the moved a comes back as
    // a new application at the end of the page.
    EXPECT_EQ(describe(after), (LayoutText{{"b", "c", "a"}}));
    EXPECT_EQ(findNamed(after, "a")->sourcePath, "/Applications/Sub/a.app");
}

TEST(LayoutMerge, NewApplicationsFollowOnTheFirstPageWithRoom) {
    struct Case {
        const char* what;
        LayoutText before;
        std::vector<std::string> scan;  // besides everything already there
        LayoutText after;
    };
    // In these cases 35 visible root items fill a page, while 34 visible items plus a hidden one
    // still leave room for n.
    const auto full = numbered("a", 35);
    auto fullPlusHidden = numbered("a", 34);
    fullPlusHidden.push_back("~h");
    const std::vector<Case> cases = {
        {"after the page's last root item", {{"a", "F[m]"}, {"b"}}, {"n1", "n2"}, {{"a", "F[m]", "n1", "n2"}, {"b"}}},
        {"every page full", {full}, {"n"}, {full, {"n"}}},
        {"hidden items leave room", {fullPlusHidden, {"b"}}, {"n"}, {numbered("a", 34) + PageText{"n"}, {"b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pages = makeLayout(c.before);
        // The scan repeats every stored record by display name, hidden h and folder member m
        // included, then adds the new names.
        std::vector<LaunchItem> items;
        for (const auto& page : pages)
            for (const auto& item : page.items) items.push_back(scanned(item.displayName));
        for (const auto& name : c.scan) items.push_back(scanned(name));
        // F is a folder, not an application, so it is taken out of the scan.
        std::erase_if(items, [](const LaunchItem& item) { return item.displayName == "F"; });
        const auto merged = LayoutMerge::merge(pages, scanOf(items), now, existing({}));
        EXPECT_EQ(describe(merged), c.after);
        // Every new application is stamped with the merge's clock.
        for (const auto& name : c.scan) EXPECT_EQ(findNamed(merged, name)->addedAt, now);
    }

    // A new last page is numbered one past the largest, and pages end numbered 0..n-1.
    auto spread = makeLayout({full});
    // The only page is numbered 4; the new page would be numbered 5, and the merge then renumbers
    // the pages to 0 and 1.
    spread[0].sortIndex = 4;
    std::vector<LaunchItem> items;
    for (const auto& item : spread[0].items) items.push_back(scanned(item.displayName));
    items.push_back(scanned("n"));
    const auto merged = LayoutMerge::merge(spread, scanOf(items), now, existing({}));
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].sortIndex, 0);
    EXPECT_EQ(merged[1].sortIndex, 1);

    // Everything removed: the first new application makes page 0.
    const auto emptied = LayoutMerge::merge(makeLayout({{"gone"}}), scanOf({scanned("n")}), now, existing({}));
    EXPECT_EQ(describe(emptied), (LayoutText{{"n"}}));
    EXPECT_EQ(emptied[0].sortIndex, 0);
}

// Both pages hold a record named a with identifier test.a; the scanned version reaches only the
// one on the first page, and the second keeps makeApp's unset version.
TEST(LayoutMerge, OnlyTheFirstRecordOfAKeyIsRefreshed) {
    auto pages = makeLayout({{"a"}, {"a"}});
    auto a = scanned("a");
    a.version = "9";
    const auto merged = LayoutMerge::merge(pages, scanOf({a}), now, existing({}));
    EXPECT_EQ(merged[0].items[0].version, "9");
    EXPECT_FALSE(merged[1].items[0].version.has_value());
}

TEST(LayoutMerge, AnEmptyLayoutGetsTheFirstRunLayout) {
    // With no stored pages the scan's items become the layout directly; an empty scan on an empty
    // layout yields no pages at all.
    const auto merged = LayoutMerge::merge({}, scanOf(scanOfNames({"b", "a"})), now, existing({}));
    EXPECT_EQ(describe(merged), (LayoutText{{"b", "a"}}));  // the scan's order is kept
    EXPECT_TRUE(LayoutMerge::merge({}, scanOf({}), now, existing({})).empty());
}
