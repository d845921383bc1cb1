/*
 * Checks how FirstRunLayout::makePages turns a flat list of applications into the first layout:
 * pages of 35 filled in the given order, two or more system utilities gathered into one Utilities
 * folder, and display names for application-category identifiers. Items come from makeApp or from
 * utility, which builds an Apple-identified application in the system Utilities folder, and
 * describe renders pages as text, with a folder written as Name[member,...].
 */
#include <gtest/gtest.h>

#include "Stores/FirstRunLayout.hpp"
#include "Stores/LayoutText.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// One fixed time for every makePages call, so results never depend on the clock.
const Date now{7000};

// The defaults give a system utility, identifier com.apple.<name> and a path under
// /System/Applications/Utilities; tests change one argument to make an application that does not
// count as one.
LaunchItem utility(const std::string& name, const std::string& bundleID = "",
                   const std::string& folder = "/System/Applications/Utilities") {
    auto item = makeApp(name);
    item.bundleIdentifier = bundleID.empty() ? "com.apple." + name : bundleID;
    item.sourcePath = folder + "/" + name + ".app";
    // The URL is built from the same path, so clearing sourcePath still leaves a path that can be
    // checked.
    item.url = Url::fileUrl(item.sourcePath, true);
    return item;
}

std::vector<LaunchItem> apps(const PageText& names) {
    std::vector<LaunchItem> items;
    for (const auto& name : names) items.push_back(makeApp(name));
    return items;
}

}  // namespace

TEST(FirstRunLayout, FillsPagesOf35InTheGivenOrder) {
    // An empty list gives no pages, not one empty page.
    EXPECT_TRUE(FirstRunLayout::makePages({}, now).empty());
    EXPECT_EQ(describe(FirstRunLayout::makePages(apps(numbered("a", 35)), now)), (LayoutText{numbered("a", 35)}));

    // 36 items: a0 to a34 fill page 0 and a35 opens page 1, whose sortIndex is 1 while its first
    // item starts again at 0.
    const auto pages = FirstRunLayout::makePages(apps(numbered("a", 36)), now);
    EXPECT_EQ(describe(pages), (LayoutText{numbered("a", 35), {"a35"}}));
    EXPECT_EQ(pages[1].sortIndex, 1);
    EXPECT_EQ(pages[1].items[0].sortIndex, 0);
}

TEST(FirstRunLayout, GathersTwoOrMoreSystemUtilitiesIntoOneFolder) {
    struct Case {
        const char* what;
        std::vector<LaunchItem> items;
        LayoutText expected;
    };
    auto unsorted = apps({"Books", "Maps", "Zoom"});
    // Read across the cases: the folder takes the alphabetical place of the name Utilities among
    // root items, its members keep input order (Terminal before Console), the cryptex path counts,
    // an upper-case COM.APPLE. prefix counts, and an application with the same name sorts before
    // the folder.
    const std::vector<Case> cases = {
        {"one utility stays in its place", {makeApp("Books"), utility("Terminal"), makeApp("Zoom")},
         {{"Books", "Terminal", "Zoom"}}},
        {"two utilities make a folder at its alphabetical place",
         {makeApp("Books"), utility("Terminal"), utility("Console"), makeApp("Zoom")},
         {{"Books", "Utilities[Terminal,Console]", "Zoom"}}},
        {"the cryptex utilities folder counts too",
         {utility("A", "", "/System/Cryptexes/App/System/Applications/Utilities"), utility("B"), makeApp("Maps")},
         {{"Maps", "Utilities[A,B]"}}},
        {"capital letters in the identifier prefix", {utility("A", "COM.APPLE.A"), utility("B"), makeApp("X")},
         {{"Utilities[A,B]", "X"}}},
        {"an Apple application in /Applications/Utilities is not a system utility",
         {utility("A", "", "/Applications/Utilities"), utility("B")}, {{"A", "B"}}},
        {"nor one from another maker", {utility("A", "org.example.a"), utility("B")}, {{"A", "B"}}},
        {"an application named like the folder stays before it",
         {makeApp("Utilities"), utility("A"), utility("B")}, {{"Utilities", "Utilities[A,B]"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(FirstRunLayout::makePages(c.items, now)), c.expected);
    }

    // No bundle identifier: not a utility.
    auto anonymous = utility("A");
    // Without an identifier A is not a utility, so B stands alone and no folder forms.
    anonymous.bundleIdentifier.reset();
    EXPECT_EQ(describe(FirstRunLayout::makePages({anonymous, utility("B")}, now)), (LayoutText{{"A", "B"}}));

    // The path falls back to the URL's when the source path is empty.
    auto byURL = utility("A");
    // With sourcePath empty the path is taken from the URL, which utility built from the same
    // folder.
    byURL.sourcePath.clear();
    EXPECT_EQ(describe(FirstRunLayout::makePages({byURL, utility("B")}, now)), (LayoutText{{"Utilities[A,B]"}}));
}

TEST(FirstRunLayout, TheUtilitiesFolderTakesOneSlotAndItsMembersFollowIt) {
    // 34 plain apps plus two utilities make 36 items, which fit on one page only because the
    // utilities share one slot.
    auto items = apps(numbered("z", 34));
    auto early = utility("Console");
    early.addedAt = Date{10};
    auto late = utility("Terminal");
    late.addedAt = Date{20};
    items.push_back(late);
    items.push_back(early);
    const auto pages = FirstRunLayout::makePages(items, now);
    ASSERT_EQ(pages.size(), 1u);
    // The folder comes first, since Utilities sorts before the z names, and its members keep input
    // order whatever their added dates.
    EXPECT_EQ(describe(pages)[0].front(), "Utilities[Terminal,Console]");

    const auto* folder = findNamed(pages, "Utilities");
    EXPECT_EQ(folder->kind, LaunchItemKind::folder);
    // The folder URL is built from its own id.
    EXPECT_EQ(folder->url, "tilio://folder/" + folder->id.toString());
    EXPECT_EQ(folder->applicationCategory, "public.app-category.utilities");
    EXPECT_EQ(folder->addedAt, Date{10});
    EXPECT_FALSE(folder->parentID.has_value());
    const auto* terminal = findNamed(pages, "Terminal");
    // Members point to the folder through parentID and are indexed inside it from 0, in member
    // order.
    EXPECT_EQ(terminal->parentID, folder->id);
    EXPECT_EQ(terminal->sortIndex, 0);
    EXPECT_EQ(findNamed(pages, "Console")->sortIndex, 1);
}

TEST(FirstRunLayout, CategoryDisplayNames) {
    // The cases show the text after the public.app-category. prefix split on hyphens, empty pieces
    // dropped and each word capitalised, with some identifiers mapped to their own names; without
    // the exact prefix the whole string is kept and only its hyphen turns into a space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"public.app-category.graphics-design", "Graphics & Design"},
        {"public.app-category.healthcare-fitness", "Health & Fitness"},
        {"public.app-category.utilities", "Utilities"},
        {"public.app-category.kids-games", "Kids Games"},
        {"public.app-category.--board--games", "Board Games"},
        {"Public.App-Category.Games", "Public.App Category.Games"},  // matches are case-sensitive
        {"public.app-category.élan-vital", "Élan Vital"},
        {"", ""},
    };
    for (const auto& [identifier, name] : cases) EXPECT_EQ(FirstRunLayout::applicationCategoryDisplayName(identifier), name);
}
