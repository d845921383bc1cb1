/*
 * Tests LayoutEditor operations on layouts written as text. makeLayout builds pages from a
 * LayoutText, the editor changes them in place, and describe turns them back into text for
 * comparison. Most tests go through runCases, which looks up item names only after the layout is
 * built, then checks the change flag, the page positions reported as removed and the resulting
 * text. Separate checks cover what the text cannot show: sort indexes, fields of a new folder, the
 * closed-open-folder flag and folder names. Every editor is given the fixed date now, so addedAt
 * can be compared exactly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Stores/LayoutEditor.hpp"
#include "Stores/LayoutText.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Fixed clock value handed to every editor; the folder test compares a new folder's addedAt with
// it.
const Date now{5000};

// One operation on a layout, named by the items it uses.
struct OperationCase {
    const char* what;
    LayoutText before;
    // Called with the editor and the very pages it edits, so names can be turned into ids with
    // idOf at run time.
    std::function<LayoutEdit(LayoutEditor&, const std::vector<LaunchPage>&)> operation;
    LayoutText after;
    // Page positions the edit reports as removed, in the order it reports them.
    std::vector<std::int64_t> removedPages;
    // When false, runCases also requires the pages to equal the untouched copy, not merely to
    // describe the same.
    bool changed = true;
};

void runCases(const std::vector<OperationCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pages = makeLayout(c.before);
        // Kept so an unchanged edit can be shown to leave every field alone, including hidden
        // items, which describe leaves out, and sort indexes.
        const auto original = pages;
        LayoutEditor editor(pages, std::nullopt, now);
        const auto edit = c.operation(editor, pages);
        EXPECT_EQ(edit.changed, c.changed);
        EXPECT_EQ(edit.result.removedPagePositions, c.removedPages);
        EXPECT_EQ(describe(pages), c.after);
        if (!c.changed) {
            EXPECT_EQ(pages, original);
        }
    }
}

// Each helper captures only the name and numbers; the ids are looked up when the case runs,
// because they exist only once makeLayout has built the pages.
auto reorder(const char* name, std::int64_t slot) {
    return [=](LayoutEditor& e, const std::vector<LaunchPage>& p) { return e.reorder(idOf(p, name), slot); };
}
auto moveRoot(const char* name, std::int64_t page, std::int64_t slot) {
    return [=](LayoutEditor& e, const std::vector<LaunchPage>& p) { return e.moveRootItem(idOf(p, name), page, slot); };
}
auto moveToRoot(const char* name, std::int64_t page, std::int64_t slot) {
    return [=](LayoutEditor& e, const std::vector<LaunchPage>& p) {
        return e.moveItemToRootPage(idOf(p, name), page, slot);
    };
}
auto drop(const char* name, const char* target) {
    return [=](LayoutEditor& e, const std::vector<LaunchPage>& p) {
        return e.dropRootItem(idOf(p, name), idOf(p, target));
    };
}
auto ungroup(const char* name) {
    return [=](LayoutEditor& e, const std::vector<LaunchPage>& p) { return e.ungroupFolder(idOf(p, name)); };
}

}  // namespace

TEST(LayoutEditor, ReorderMovesWithinTheSiblingGroup) {
    // Slots are clamped to the sibling group: 99 puts c last and -3 puts it first. Its own slot, a
    // hidden item or an unknown id gives no change.
    runCases({
        {"slot beyond the end", {{"a", "b", "c", "d", "e"}}, reorder("c", 99), {{"a", "b", "d", "e", "c"}}, {}},
        {"negative slot", {{"a", "b", "c", "d", "e"}}, reorder("c", -3), {{"c", "a", "b", "d", "e"}}, {}},
        {"own slot", {{"a", "b", "c"}}, reorder("c", 2), {{"a", "b", "c"}}, {}, false},
        {"hidden item", {{"a", "~h", "b"}}, reorder("h", 0), {{"a", "b"}}, {}, false},
        {"unknown item", {{"a"}}, reorder("nobody", 0), {{"a"}}, {}, false},
        {"inside a folder", {{"a", "F[x,y,z]"}}, reorder("z", 0), {{"a", "F[z,x,y]"}}, {}},
    });

    // With hidden h between b and c, moving c to the front renumbers the visible siblings c, a, b
    // as 0, 1, 2, while h keeps 2, so a visible and a hidden item may share a number.
    auto pages = makeLayout({{"a", "b", "~h", "c"}});
    LayoutEditor(pages, std::nullopt, now).reorder(idOf(pages, "c"), 0);
    EXPECT_EQ(findNamed(pages, "c")->sortIndex, 0);
    EXPECT_EQ(findNamed(pages, "a")->sortIndex, 1);
    EXPECT_EQ(findNamed(pages, "b")->sortIndex, 2);
    EXPECT_EQ(findNamed(pages, "h")->sortIndex, 2);  // hidden keeps its number
}

TEST(LayoutEditor, RenameAndHide) {
    auto pages = makeLayout({{"Mail", "F[x]", "~h"}});
    LayoutEditor editor(pages, std::nullopt, now);
    // The new name is trimmed of blanks and newlines; findNamed then finds the item as Post while
    // its displayName stays Mail.
    EXPECT_TRUE(editor.renameItem(idOf(pages, "Mail"), "  Post\n ").changed);
    EXPECT_EQ(findNamed(pages, "Post")->displayName, "Mail");
    // A folder is renamed directly: afterwards it has no custom display name, yet it is found as
    // Work.
    EXPECT_TRUE(editor.renameItem(idOf(pages, "F"), " Work ").changed);
    EXPECT_EQ(findNamed(pages, "Work")->kind, LaunchItemKind::folder);
    EXPECT_FALSE(findNamed(pages, "Work")->customDisplayName.has_value());
    // A name that trims to nothing is refused, as is an unknown id.
    EXPECT_FALSE(editor.renameItem(idOf(pages, "Post"), " \n\t ").changed);
    EXPECT_FALSE(editor.renameItem(Uuid::random(), "Name").changed);
    EXPECT_TRUE(editor.renameItem(idOf(pages, "Post"), "Post").changed);  // written again, saved again

    // Hiding an item that is already hidden is no change.
    EXPECT_FALSE(editor.hideItem(idOf(pages, "h")).changed);
    EXPECT_TRUE(editor.hideItem(idOf(pages, "Post")).changed);
    // Hiding the folder leaves its page, now visibly empty, and keeps all four items: Mail, F, its
    // member x and h.
    EXPECT_TRUE(editor.hideItem(idOf(pages, "Work")).changed);
    EXPECT_EQ(describe(pages), (LayoutText{{}}));  // the page stays
    EXPECT_EQ(pages[0].items.size(), 4u);
}

TEST(LayoutEditor, InsertEmptyPageClampsAndRenumbers) {
    struct Case {
        std::int64_t asked, used;
        LayoutText after;
    };
    // Asked positions are clamped to 0 through the page count and the one used is returned: -5
    // becomes 0, 10 becomes 3 (a new last page), and 1 is kept.
    for (const auto& c : std::vector<Case>{{-5, 0, {{}, {"a"}, {"b"}, {"c"}}},
                                           {10, 3, {{"a"}, {"b"}, {"c"}, {}}},
                                           {1, 1, {{"a"}, {}, {"b"}, {"c"}}}}) {
        auto pages = makeLayout({{"a"}, {"b"}, {"c"}});
        EXPECT_EQ(LayoutEditor(pages, std::nullopt, now).insertEmptyPage(c.asked), c.used);
        EXPECT_EQ(describe(pages), c.after);
    }
}

TEST(LayoutEditor, RemovingAnUninstalledApplicationTidiesEveryPage) {
    struct Case {
        const char* what;
        LayoutText before;
        const char* removed;
        LayoutText after;
        std::vector<std::int64_t> positions;
    };
    // In the second case x sits at positions 1 and 3. The second removal is reported as 2 because
    // the page at 1 is already gone. An only page stays even when emptied, and a folder left with
    // no member goes together with its page.
    const std::vector<Case> cases = {
        {"only item of the only page", {{"x"}}, "x", {{}}, {}},
        {"pages at positions 1 and 3", {{"a"}, {"x"}, {"b"}, {"x"}, {"c"}}, "x", {{"a"}, {"b"}, {"c"}}, {1, 2}},
        {"single member takes its folder and page along", {{"a"}, {"F[x]"}}, "x", {{"a"}}, {1}},
        {"member of a larger folder", {{"F[w,x,y]", "b"}}, "x", {{"F[w,y]", "b"}}, {}},
        {"hidden copy goes too", {{"x", "a"}, {"~x", "b"}}, "x", {{"a"}, {"b"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pages = makeLayout(c.before);
        // A copy of the record, so the argument stays valid while the editor removes the item from
        // pages.
        const auto item = *findNamed(pages, c.removed);
        EXPECT_EQ(LayoutEditor(pages, std::nullopt, now).removeApplicationRecord(item).removedPagePositions,
                  c.positions);
        EXPECT_EQ(describe(pages), c.after);
        // No copy of x, hidden or visible, may remain.
        EXPECT_EQ(findNamed(pages, c.removed), nullptr);
    }

    // Renumbering after the removal: siblings 0..k-1 again.
    auto pages = makeLayout({{"a", "x", "b"}});
    LayoutEditor(pages, std::nullopt, now).removeApplicationRecord(*findNamed(pages, "x"));
    EXPECT_EQ(findNamed(pages, "b")->sortIndex, 1);
}

// An uninstalled application without a bundle identifier must not take along
// every other application whose identifier is empty.
TEST(LayoutEditor, AnEmptyBundleIdentifierCountsAsNone) {
    auto pages = makeLayout({{"a", "b", "c"}});
    // c keeps its identifier, so only a and b share the empty one; b must survive the removal of
    // a.
    for (auto& item : pages[0].items)
        if (item.displayName != "c") item.bundleIdentifier = "";
    LayoutEditor(pages, std::nullopt, now).removeApplicationRecord(*findNamed(pages, "a"));
    EXPECT_EQ(describe(pages), (LayoutText{{"b", "c"}}));
}

// Page positions out of range and folder members are refused, not clamped. In the last case the
// emptied source page at 2 is reported first, then the empty first page at 0, then the empty last
// page, which by then is at 1.
TEST(LayoutEditor, MovingOntoAFullPageCascadesTheOverflow) {
    // numbered(name, n) gives name0 through name(n-1) and range(name, from, to) the half-open run;
    // 35 root items fill a page, as the case of 34 plus one shows.
    const auto a = numbered("a", 35);
    const auto b = numbered("b", 35);
    const auto c = numbered("c", 10);
    // In the first case A holds 36 once c4 is in, so a34 is pushed to the front of B, whose b34 is
    // pushed in turn to the front of C; C lost c4 and so ends with 10 again. A slot at or past 35
    // on a full page lands at the start of the next page, and overflow from the last page starts a
    // new one.
    runCases({
        {"drop c4 on A at slot 3",
         {a, b, c},
         moveRoot("c4", 0, 3),
         {range("a", 0, 3) + PageText{"c4"} + range("a", 3, 34), PageText{"a34"} + range("b", 0, 34),
          PageText{"b34"} + range("c", 0, 4) + range("c", 5, 10)},
         {}},
        {"drop at slot 35 of a full page goes on to the next page",
         {a, b, c},
         moveRoot("c4", 0, 35),
         {a, PageText{"c4"} + range("b", 0, 34), PageText{"b34"} + range("c", 0, 4) + range("c", 5, 10)},
         {}},
        {"full last page makes a new page",
         {c, a},
         moveRoot("c0", 1, 0),
         {range("c", 1, 10), PageText{"c0"} + range("a", 0, 34), {"a34"}},
         {}},
        {"34 root items take one more",
         {numbered("a", 34), {"x", "y"}},
         moveRoot("x", 0, 99),
         {numbered("a", 34) + PageText{"x"}, {"y"}},
         {}},
        {"hidden items do not count toward the capacity",
         {numbered("a", 34) + PageText{"~h"}, {"x", "y"}},
         moveRoot("x", 0, 99),
         {numbered("a", 34) + PageText{"x"}, {"y"}},
         {}},
        {"negative slot places first", {{"a", "b"}, {"x", "y"}}, moveRoot("y", 0, -5), {{"y", "a", "b"}, {"x"}}, {}},
        {"a folder overflows with its members",
         {numbered("a", 34) + PageText{"F[m,n]"}, {"x"}},
         moveRoot("x", 0, 0),
         {PageText{"x"} + numbered("a", 34), {"F[m,n]"}},
         {}},
        {"emptied source page goes", {{"a"}, {"x"}, {"b"}}, moveRoot("x", 0, 0), {{"x", "a"}, {"b"}}, {1}},
        {"page with hidden items stays", {{"a"}, {"x", "~h"}}, moveRoot("x", 0, 1), {{"a", "x"}, {}}, {}},
        {"same page acts as reorder", {numbered("a", 35)}, moveRoot("a0", 0, 34), {range("a", 1, 35) + PageText{"a0"}},
         {}},
        {"position -1", {{"a"}, {"b"}}, moveRoot("a", -1, 0), {{"a"}, {"b"}}, {}, false},
        {"position past the end", {{"a"}, {"b"}}, moveRoot("a", 2, 0), {{"a"}, {"b"}}, {}, false},
        {"folder member refused", {{"F[x]"}, {"b"}}, moveRoot("x", 1, 0), {{"F[x]"}, {"b"}}, {}, false},
        {"empty boundary pages are trimmed", {{}, {"a"}, {"x"}, {}}, moveRoot("x", 1, 0), {{"x", "a"}}, {2, 0, 1}},
    });
}

TEST(LayoutEditor, FolderMembersLeaveTheirFolderForAPage) {
    const auto a = numbered("a", 34);
    // A member leaving its folder lands on the given page and slot as a root item does; a folder
    // whose last member leaves is removed, and a root item passed in is moved as by moveRootItem.
    runCases({
        {"last member: the folder goes", {{"p", "F[x]"}, {"q"}}, moveToRoot("x", 1, 0), {{"p"}, {"x", "q"}}, {}},
        {"one of two: the folder stays", {{"F[x,y]"}, {"q"}}, moveToRoot("x", 1, 1), {{"F[y]"}, {"q", "x"}}, {}},
        {"onto its own page", {{"p", "F[x,y]", "r"}}, moveToRoot("y", 0, 0), {{"y", "p", "F[x]", "r"}}, {}},
        {"only member of the only item's folder", {{"F[x]"}}, moveToRoot("x", 0, 0), {{"x"}}, {}},
        {"root item goes the root way", {{"a"}, {"x", "y"}}, moveToRoot("x", 0, 0), {{"x", "a"}, {"y"}}, {}},
        {"full pages cascade into a new page",
         {a + PageText{"F[x,y]"}, numbered("b", 35), numbered("c", 35)},
         moveToRoot("x", 0, 0),
         {PageText{"x"} + a, PageText{"F[y]"} + range("b", 0, 34), PageText{"b34"} + range("c", 0, 34), {"c34"}},
         {}},
    });

    // The folder's remaining members are numbered 0..k-1 again; an open folder that goes is closed.
    auto pages = makeLayout({{"F[x,y,z]"}, {"G[w]"}});
    // G is given as the open folder, so closedOpenFolder tells whether an edit removed it.
    LayoutEditor editor(pages, idOf(pages, "G"), now);
    editor.moveItemToRootPage(idOf(pages, "y"), 1, 0);
    EXPECT_EQ(findNamed(pages, "x")->sortIndex, 0);
    EXPECT_EQ(findNamed(pages, "z")->sortIndex, 1);
    // Moving x leaves z in F, so no folder goes and the flag stays false.
    EXPECT_FALSE(editor.moveItemToRootPage(idOf(pages, "x"), 1, 0).closedOpenFolder);
    // w is the only member of G, so G goes with it and, since it was open, is reported closed.
    EXPECT_TRUE(editor.moveItemToRootPage(idOf(pages, "w"), 0, 0).closedOpenFolder);
}

TEST(LayoutEditor, DroppingOneTileOnAnotherMakesOrFillsAFolder) {
    // A folder, a folder member, the item itself or an unknown target is refused in these cases.
    // When p2 is dropped onto p5, p2 leaves its slot and a new folder named Folder takes the place
    // of p5, with p5 first and p2 second. Dropping onto a folder appends the dropped item as its
    // last member.
    runCases({
        {"onto itself", {{"a", "b"}}, drop("a", "a"), {{"a", "b"}}, {}, false},
        {"folder onto an application", {{"F[x]", "b"}}, drop("F", "b"), {{"F[x]", "b"}}, {}, false},
        {"onto a folder member", {{"F[x]", "b"}}, drop("b", "x"), {{"F[x]", "b"}}, {}, false},
        {"member onto an application", {{"F[x]", "b"}}, drop("x", "b"), {{"F[x]", "b"}}, {}, false},
        {"unknown target", {{"a"}}, drop("a", "nobody"), {{"a"}}, {}, false},
        {"p2 onto p5 on one page",
         {numbered("p", 7)},
         drop("p2", "p5"),
         {{"p0", "p1", "p3", "p4", "Folder[p5,p2]", "p6"}},
         {}},
        {"from another page", {{"a", "b"}, {"x", "y"}}, drop("y", "a"), {{"Folder[a,y]", "b"}, {"x"}}, {}},
        {"only item of its page", {{"a", "b"}, {"x"}}, drop("x", "b"), {{"a", "Folder[b,x]"}}, {1}},
        {"onto a folder: last member", {{"F[m,n]", "b"}}, drop("b", "F"), {{"F[m,n,b]"}}, {}},
        {"onto a folder on another page", {{"F[m]"}, {"x"}, {"y"}}, drop("x", "F"), {{"F[m,x]"}, {"y"}}, {1}},
    });

    // The new folder's url is built from its own id, it is dated now, it has no path, subtitle or
    // bundle identifier, and its members are numbered 0 and 1 with the target first.
    auto pages = makeLayout({{"a", "b"}});
    LayoutEditor(pages, std::nullopt, now).dropRootItem(idOf(pages, "b"), idOf(pages, "a"));
    const auto* folder = findNamed(pages, "Folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->url, "tilio://folder/" + folder->id.toString());
    EXPECT_EQ(folder->addedAt, now);
    EXPECT_TRUE(folder->sourcePath.empty() && folder->subtitle.empty() && !folder->bundleIdentifier);
    EXPECT_EQ(findNamed(pages, "a")->sortIndex, 0);
    EXPECT_EQ(findNamed(pages, "b")->sortIndex, 1);
}

// A layout file may carry any sort index; one past the largest must not wrap to the smallest.
TEST(LayoutEditor, SortIndexesAtTheTopOfTheRangeStillPutAdditionsLast) {
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    // Raises the sort index of a folder member itself, or, for a root item, the index of the page
    // holding it, to the largest int64.
    const auto atTop = [](std::vector<LaunchPage>& pages, const char* name) {
        for (auto& page : pages)
            for (auto& item : page.items)
                if (item.displayName == name) {
                    if (item.parentID) item.sortIndex = top;
                    else page.sortIndex = top;
                }
    };
    struct Case {
        const char* what;
        LayoutText before;
        const char* raised;  // its page, or the item itself when it is a folder member
        std::function<void(LayoutEditor&, const std::vector<LaunchPage>&)> operation;
        LayoutText after;
    };
    // In the first case page b is numbered at the top. Moving a onto it pushes b34 onto a new
    // page, which must still come after b.
    const std::vector<Case> cases = {
        {"an overflow page follows the last page", {{"a"}, numbered("b", 35)}, "b0",
         [](LayoutEditor& e, const std::vector<LaunchPage>& p) { e.moveRootItem(idOf(p, "a"), 1, 0); },
         {PageText{"a"} + range("b", 0, 34), {"b34"}}},
        {"a page inserted after the last", {{"a"}, {"b"}}, "b",
         [](LayoutEditor& e, const std::vector<LaunchPage>&) { e.insertEmptyPage(2); }, {{"a"}, {}, {"b"}}},
        {"a member added after the last", {{"F[x]", "a"}}, "x",
         [](LayoutEditor& e, const std::vector<LaunchPage>& p) { e.dropRootItem(idOf(p, "a"), idOf(p, "F")); },
         {{"F[x,a]"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pages = makeLayout(c.before);
        atTop(pages, c.raised);
        LayoutEditor editor(pages, std::nullopt, now);
        c.operation(editor, pages);
        EXPECT_EQ(describe(pages), c.after);
    }
}

TEST(LayoutEditor, AddingToAFolderNumbersAfterItsLastVisibleMember) {
    auto pages = makeLayout({{"F[x,y,~h,z]", "a"}, {"G[~g]", "b"}});
    for (auto& item : pages[0].items)
        if (item.displayName == "z") item.sortIndex = 4;
    LayoutEditor editor(pages, std::nullopt, now);
    // z is renumbered to 4. Dropping a on F gives it 5, one past the last visible member. Dropping
    // b on G, whose only member is hidden, gives it 0.
    editor.dropRootItem(idOf(pages, "a"), idOf(pages, "F"));
    EXPECT_EQ(findNamed(pages, "a")->sortIndex, 5);
    editor.dropRootItem(idOf(pages, "b"), idOf(pages, "G"));
    EXPECT_EQ(findNamed(pages, "b")->sortIndex, 0);
}

TEST(LayoutEditor, NewFoldersAreNamedAfterTheSharedCategoryAndNumberedPerPage) {
    struct Case {
        const char* what;
        std::optional<std::string> target, dropped;
        LayoutText others;  // folders already on the target's page (first page) and elsewhere
        std::string expected;
    };
    // A category shared by both tiles, trimmed and lowercased, names the folder: a known one by
    // its word, an unknown one by the part after the prefix turned into capitalised words.
    // Anything else gives Folder. If the name is already in use on the target's page, a number is
    // added: 2 when only the plain name is taken, and 3 when 2 is taken too, matched without
    // regard to letter case.
    const std::vector<Case> cases = {
        {"shared category", "public.app-category.games", "public.app-category.games", {{}}, "Games"},
        {"letter case and blanks", "  Public.App-Category.GAMES ", "public.app-category.games", {{}}, "Games"},
        {"unknown category turned into words", "public.app-category.kids-games", "public.app-category.kids-games",
         {{}}, "Kids Games"},
        {"different categories", "public.app-category.games", "public.app-category.music", {{}}, "Folder"},
        {"one without a category", "public.app-category.games", std::nullopt, {{}}, "Folder"},
        {"blank category counts as none", " ", " ", {{}}, "Folder"},
        {"numbered after names in use", "public.app-category.games", "public.app-category.games",
         {{"Games[q]", "games 2[r]"}}, "Games 3"},
        {"only the target's page counts", "public.app-category.games", "public.app-category.games",
         {{}, {"Games[q]"}}, "Games"},
        {"Folder too", std::nullopt, std::nullopt, {{"Folder[q]"}}, "Folder 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = c.others;
        // t and d go first on page 0, so the new folder, which takes the slot of t, is the first
        // tile of that page.
        text[0].insert(text[0].begin(), {"t", "d"});
        auto pages = makeLayout(text);
        for (auto& item : pages[0].items) {
            if (item.displayName == "t") item.applicationCategory = c.target;
            if (item.displayName == "d") item.applicationCategory = c.dropped;
        }
        LayoutEditor(pages, std::nullopt, now).dropRootItem(idOf(pages, "d"), idOf(pages, "t"));
        EXPECT_EQ(describe(pages)[0][0], c.expected + "[t,d]");
    }
}

TEST(LayoutEditor, UngroupingPutsTheMembersInTheFolderSlot) {
    // In the middle-slot case p0 to p9, F and p10 to p33 make 35; the two members in F's place
    // make 36, so p33 moves to the empty second page.
    const auto p = numbered("p", 34);
    // Members take the folder's slot in member order and the rest of the page follows; an empty
    // folder simply disappears and an application is refused.
    runCases({
        {"slot 3 of ten", {{"a", "b", "c", "F[x,y,z]", "d", "e", "f", "g", "h", "i"}}, ungroup("F"),
         {{"a", "b", "c", "x", "y", "z", "d", "e", "f", "g", "h", "i"}}, {}},
        {"without members", {{"a", "F[]", "b"}}, ungroup("F"), {{"a", "b"}}, {}},
        {"an application", {{"a"}}, ungroup("a"), {{"a"}}, {}, false},
        {"empty boundary page trimmed", {{"F[]"}, {"a"}}, ungroup("F"), {{"a"}}, {0}},
        // The members arrive as one run; the tail of the page moves on in order.
        {"last slot of a full page", {p + PageText{"F[m1,m2,m3]"}, {"b"}}, ungroup("F"),
         {p + PageText{"m1"}, {"m2", "m3", "b"}}, {}},
        {"full page, middle slot", {range("p", 0, 10) + PageText{"F[m1,m2]"} + range("p", 10, 34), {}}, ungroup("F"),
         {range("p", 0, 10) + PageText{"m1", "m2"} + range("p", 10, 33), {"p33"}}, {}},
        // A hidden member comes back as a hidden root item without a slot.
        {"hidden member takes no slot", {p + PageText{"F[m1,~h]"}, {"b"}}, ungroup("F"), {p + PageText{"m1"}, {"b"}},
         {}},
    });

    // Ungrouping the open folder reports it closed; the hidden member h stays hidden and becomes a
    // root item with no parent.
    auto pages = makeLayout({{"F[x,~h]"}});
    LayoutEditor editor(pages, idOf(pages, "F"), now);
    const auto edit = editor.ungroupFolder(idOf(pages, "F"));
    EXPECT_TRUE(edit.closedOpenFolder);
    EXPECT_TRUE(findNamed(pages, "h")->isHidden);
    EXPECT_FALSE(findNamed(pages, "h")->parentID.has_value());
}
