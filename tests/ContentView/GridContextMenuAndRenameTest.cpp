/*
 * Checks two helpers of the launch grid: which context menu entries an item gets, by its kind and
 * the location of its file, and which callbacks GridInlineRename fires, and in what order, as a
 * rename is committed, cancelled or interrupted. titles() turns each entry without an action into
 * "-", so separators compare as plain text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Views/ContentView/Core/GridContextMenu.hpp"
#include "Views/ContentView/Core/GridInlineRename.hpp"

using namespace tilio;

namespace {

std::vector<std::string> titles(const LaunchItem& item) {
    std::vector<std::string> list;
    for (const auto& entry : GridContextMenu::entries(item)) list.push_back(entry.action ? entry.title : "-");
    return list;
}

LaunchItem itemOf(LaunchItemKind kind, std::string url) {
    LaunchItem item;
    item.id = Uuid::random();
    item.kind = kind;
    item.url = std::move(url);
    return item;
}

}  // namespace

TEST(GridContextMenu, EntriesByKindAndProtection) {
    using V = std::vector<std::string>;
    // Apps under /Applications get an Uninstall entry after a separator; the next two rows show
    // apps under /System/Applications and /Library/Apple do not.
    EXPECT_EQ(titles(itemOf(LaunchItemKind::application, "file:///Applications/Notes.app/")),
              (V{"Open", "Show in Finder", "Rename", "Hide App", "-", "Uninstall App..."}));
    EXPECT_EQ(titles(itemOf(LaunchItemKind::application, "file:///System/Applications/Calculator.app/")),
              (V{"Open", "Show in Finder", "Rename", "Hide App"}));
    EXPECT_EQ(titles(itemOf(LaunchItemKind::application, "file:///Library/Apple/Tool.app/")),
              (V{"Open", "Show in Finder", "Rename", "Hide App"}));
    // A folder has no Show in Finder or Hide entries, but gets Ungroup Folder after a separator.
    EXPECT_EQ(titles(itemOf(LaunchItemKind::folder, "")), (V{"Open", "Rename", "-", "Ungroup Folder"}));
}

// Each row: what happens, and what the panel hears.
TEST(GridInlineRename, CommitAndCancelOrders) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    struct Row {
        const char* what;
        std::function<void(GridInlineRename&)> run;
        std::vector<std::string> reports;
    } rows[] = {
        {"a name committed", [&](auto& r) { r.begin(a); r.fieldCommitted("  Mail  \n"); }, {"ended", "renamed Mail"}},
        {"an empty name committed", [&](auto& r) { r.begin(a); r.fieldCommitted(" \n "); }, {"ended"}},
        {"Escape", [&](auto& r) { r.begin(a); r.fieldCancelled(); }, {"ended"}},
        {"the window resigns key", [&](auto& r) { r.begin(a); r.finish(); r.fieldCommitted("late"); }, {}},
        {"another rename", [&](auto& r) { r.begin(a); r.begin(b); r.fieldCommitted("B"); }, {"ended", "renamed B"}},
        {"commit, then Escape", [&](auto& r) { r.begin(a); r.fieldCommitted("x"); r.fieldCancelled(); }, {"ended", "renamed x"}},
        {"a press outside with no rename", [&](auto& r) { r.requestCommit(); }, {}},
    };
    for (const auto& row : rows) {
        GridInlineRename rename;
        std::vector<std::string> reports;
        rename.onRenameEnded = [&] { reports.push_back("ended"); };
        rename.onRenameItem = [&](const Uuid&, const std::string& name) {
            // Asserts that the rename is already closed when onRenameItem runs.
            EXPECT_FALSE(rename.isOpen()) << "the rename is closed before the name is reported";
            reports.push_back("renamed " + name);
        };
        row.run(rename);
        EXPECT_EQ(reports, row.reports) << row.what;
    }
    GridInlineRename rename;
    rename.requestCommit();
    // requestCommit counts only while a rename is open: 0 before begin, 1 after.
    EXPECT_EQ(rename.commitRequestID(), 0);
    rename.begin(a);
    rename.requestCommit();
    EXPECT_EQ(rename.commitRequestID(), 1);
}
