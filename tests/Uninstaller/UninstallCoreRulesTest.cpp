/*
 * Tests three uninstaller helpers. ByteCountFormatter turns byte counts into decimal-unit strings
 * worded per language. UninstallDisplayTarget decides which paths need Full Disk Access, builds
 * one display target for the app and one for each data item, and inserts zero-width spaces so long
 * paths can wrap. UninstallPoofPlacement finds the point where a removed item's effect is shown:
 * its tile on the current root page, its tile in the open folder, or the panel's center.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Views/Uninstaller/Core/ByteCountFormatter.hpp"
#include "Views/Uninstaller/Core/UninstallDisplayTarget.hpp"
#include "Views/Uninstaller/Core/UninstallPoofPlacement.hpp"

using namespace tilio;

namespace {

// Units step by 1000. Whole KB round half up (1499 gives 1 KB, 1500 gives 2 KB), MB show one
// decimal and GB two, and trailing zeros are dropped. A value that rounds up to 1000 of a unit
// moves to the next unit: 999,500 bytes is 1000 KB and so "1 MB". Zero and negative counts read
// "Zero KB".
TEST(ByteCountFormatter, DecimalUnitsLikeThePlatform) {
    struct Case {
        std::int64_t bytes;
        const char* english;
    };
    const std::vector<Case> cases = {
        {-5, "Zero KB"},       {0, "Zero KB"},          {1, "1 byte"},          {999, "999 bytes"},
        {1000, "1 KB"},        {1499, "1 KB"},          {1500, "2 KB"},         {999'499, "999 KB"},
        {999'500, "1 MB"},     {1'000'000, "1 MB"},     {1'250'000, "1.3 MB"},  {12'345'678, "12.3 MB"},
        {999'950'000, "1 GB"}, {1'234'567'890, "1.23 GB"}, {2'000'000'000, "2 GB"}, {5'100'000'000'000, "5.1 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteCountFormatter::string(c.bytes, "english"), c.english) << c.bytes;
    // Zero and plain byte counts are worded in the chosen language, while unit abbreviations such
    // as "MB" stay as in English.
    EXPECT_EQ(ByteCountFormatter::string(0, "simplifiedChinese"), "零 KB");
    EXPECT_EQ(ByteCountFormatter::string(0, "japanese"), "ゼロ KB");
    EXPECT_EQ(ByteCountFormatter::string(12, "simplifiedChinese"), "12 字节");
    EXPECT_EQ(ByteCountFormatter::string(12, "japanese"), "12 バイト");
    EXPECT_EQ(ByteCountFormatter::string(1'250'000, "japanese"), "1.3 MB");
}

TEST(UninstallDisplayTarget, FullDiskAccessFoldersAndBadges) {
    struct Case {
        const char* path;
        bool needsAccess;
    };
    // Only paths strictly inside one of the listed Library folders need access; the folder itself,
    // with or without a trailing slash, does not. Matching is case-sensitive and also holds for
    // the top-level /Library.
    const std::vector<Case> cases = {
        {"/home/u/Library/Containers/com.acme.editor", true},
        {"/home/u/Library/Containers", false},
        {"/home/u/Library/Containers/", false},
        {"/home/u/Library/Group Containers/group.acme", true},
        {"/home/u/Library/Application Scripts/com.acme.editor", true},
        {"/home/u/Library/Mail/V10", true},
        {"/home/u/Library/Messages/x", true},
        {"/home/u/Library/Safari/x", true},
        {"/home/u/Library/Caches/com.acme.editor", false},
        {"/home/u/library/containers/x", false},
        {"/Library/Containers/x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(UninstallDisplayTarget::requiresFullDiskAccess(c.path), c.needsAccess) << c.path;

    LaunchItem item;
    item.displayName = "Editor";
    item.customDisplayName = "My Editor";
    const ApplicationUninstallPlan plan{"com.acme.editor", "/Applications/Containers/Editor.app", 10,
                                        {{"/home/u/Library/Containers/com.acme.editor", 5}}};
    // The app target comes first and is titled with the custom name over the display name. Its
    // path contains "/Containers/" but not under Library, so it carries no badge. The data item's
    // title is its last path component and its id is its full path.
    const auto targets = UninstallDisplayTarget::forPlan(item, plan);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].title(), "My Editor");
    EXPECT_FALSE(targets[0].mayCarryPermissionBadge());
    EXPECT_EQ(targets[1].title(), "com.acme.editor");
    EXPECT_TRUE(targets[1].mayCarryPermissionBadge());
    EXPECT_EQ(targets[1].id(), "/home/u/Library/Containers/com.acme.editor");

    // A zero-width space follows every slash.
    EXPECT_EQ(UninstallDisplayTarget::breakablePath("/a/b"), "/\u200Ba/\u200Bb");
    // A long run without a slash breaks every 24 characters, never inside a character.
    const std::string run = std::string(24, 'q');
    EXPECT_EQ(UninstallDisplayTarget::breakablePath("/a/" + run + run + "qq"), "/\u200Ba/\u200B" + run + "\u200B" + run + "\u200Bqq");
    // A run of exactly 24 characters gets no extra break.
    EXPECT_EQ(UninstallDisplayTarget::breakablePath("/" + run + "/b"), "/\u200B" + run + "/\u200Bb");
    const std::string wide = "\u00e9";  // two bytes
    std::string wideRun;
    for (int i = 0; i < 25; ++i) wideRun += wide;
    // 25 two-byte characters are 50 bytes; the break goes after 24 characters, which is byte 48,
    // not after 24 bytes.
    EXPECT_EQ(UninstallDisplayTarget::breakablePath(wideRun), wideRun.substr(0, 48) + "\u200B" + wide);
}

// Each item gets a fresh random id, so lookups by id never confuse two items.
LaunchItem named(int i) {
    LaunchItem item;
    item.id = Uuid::random();
    item.displayName = "App " + std::to_string(i);
    return item;
}

TEST(UninstallPoofPlacement, RootGridFolderAndFallback) {
    //  page 0: 10 items; position 8 sits in row 1, column 1
    std::vector<LaunchItem> page0, page1;
    for (int i = 0; i < 10; ++i) page0.push_back(named(i));
    page1.push_back(named(99));
    UninstallPoofPlacement::Input input;
    input.panelSize = {1600, 1000};
    input.tileHeight = 130;
    input.iconSize = 96;
    input.labelSpacing = 5;
    input.labelLineHeight = 17;
    input.pages = {page0, page1};
    const double lift = 11;
    // Wherever a tile center is found, its y is raised by this lift of 11; the panel-center
    // fallback is not.
    ASSERT_DOUBLE_EQ(UninstallPoofPlacement::labelLift(input), lift);

    Point p = UninstallPoofPlacement::center(page0[8], input);
    // The x values imply seven 192-point columns (1344 / 7) after a 128-point margin, so column
    // 1's center is 128 + 1.5 × 192 = 416 and column 0's is 224.
    EXPECT_DOUBLE_EQ(p.x, 416);
    EXPECT_DOUBLE_EQ(p.y, 383 - lift);

    // Another page's item, or a page index past the end (page 0 is searched).
    p = UninstallPoofPlacement::center(page1[0], input);
    // page1's item is not on the current page 0, so it gets the panel's center (1600 / 2, 1000 /
    // 2) with no lift.
    EXPECT_DOUBLE_EQ(p.x, 800);
    EXPECT_DOUBLE_EQ(p.y, 500);
    input.currentPage = 7;
    p = UninstallPoofPlacement::center(page0[0], input);
    EXPECT_DOUBLE_EQ(p.x, 128 + 0.5 * 1344 / 7);

    // A member of the open folder points at its tile in the overlay.
    LaunchItem folder = named(50);
    std::vector<LaunchItem> children;
    for (int i = 0; i < 9; ++i) {
        children.push_back(named(100 + i));
        children.back().parentID = folder.id;
    }
    // Only children[8] has a tile in the overlay; for any other item the callback gives nothing.
    input.openFolderTileCenter = [&](const LaunchItem& item) -> std::optional<Point> {
        if (item.id == children[8].id) return Point{310, 452};
        return std::nullopt;
    };
    p = UninstallPoofPlacement::center(children[8], input);
    EXPECT_DOUBLE_EQ(p.x, 310);
    EXPECT_DOUBLE_EQ(p.y, 452 - lift);

    // A member whose folder is not the open one is looked for on the root grid.
    LaunchItem stray = named(200);
    stray.parentID = Uuid::random();
    p = UninstallPoofPlacement::center(stray, input);
    // The callback gives nothing for it and it is on no page, so it gets the panel's center x of
    // 800.
    EXPECT_DOUBLE_EQ(p.x, 800);
}

}  // namespace
