/*
 * Checks FileRemover::remove and removeAt on trees built in a fresh UninstallFixtureFolder,
 * reading the report each call returns. The report gives whether the item existed, removed(), and
 * one failure per entry left behind, with its path, errno code and message. The parameterised
 * tests run once for each DescriptorPath walk, so both ways of resolving a path must give the same
 * outcome. The TEST_F cases use the fixture without a parameter and call the remover with its
 * default walk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Platform/Files/FileRemover.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
using tilio::fixtures::UninstallFixtureUndeletable;
namespace fs = std::filesystem;

namespace {

class FileRemoverTest : public ::testing::TestWithParam<DescriptorPath::Walk> {
protected:
    UninstallFixtureFolder root;
};

INSTANTIATE_TEST_SUITE_P(Walks, FileRemoverTest,
                         ::testing::Values(DescriptorPath::Walk::automatic, DescriptorPath::Walk::componentWise),
                         [](const auto& info) {
                             // The automatic walk appears as openat2 in the generated test names.
                             return info.param == DescriptorPath::Walk::automatic ? "openat2" : "componentWise";
                         });

TEST_P(FileRemoverTest, DeletesATreeButNeverWhatItsLinksPointTo) {
    auto outside = root / "outside";
    UninstallFixtureFolder::writeFile(outside / "keep.txt", "precious");
    auto tree = root / "home/.config/Tool";
    UninstallFixtureFolder::writeFile(tree / "settings.json");
    UninstallFixtureFolder::writeFile(tree / ".hidden/deep/er/file");
    UninstallFixtureFolder::makeFolder(tree / "empty");
    // One link points out of the tree, one at a file, and one at nothing. Each must be removed as
    // a link, leaving keep.txt and the parent home/.config in place.
    UninstallFixtureFolder::makeLink(tree / "to-folder", outside);
    UninstallFixtureFolder::makeLink(tree / "to-file", outside / "keep.txt");
    UninstallFixtureFolder::makeLink(tree / "dangling", root / "nowhere");

    auto report = FileRemover::remove(tree, GetParam());

    EXPECT_TRUE(report.existed);
    EXPECT_TRUE(report.removed()) << report.message();
    // symlink_status is used so that a leftover dangling link would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(root / "home/.config"));
}

TEST_P(FileRemoverTest, ALinkGivenAsTheItemIsDeletedItself) {
    UninstallFixtureFolder::writeFile(root / "target/file");
    UninstallFixtureFolder::makeLink(root / "link", root / "target");

    auto report = FileRemover::remove(root / "link", GetParam());

    EXPECT_TRUE(report.removed());
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
    EXPECT_TRUE(fs::exists(root / "target/file"));
}

TEST_P(FileRemoverTest, RefusesAPathThatPassesThroughALink) {
    // ~/Library/Caches is a link to a folder outside the home: nothing there may go.
    UninstallFixtureFolder::writeFile(root / "elsewhere/Tool/data");
    UninstallFixtureFolder::makeFolder(root / "home/Library");
    UninstallFixtureFolder::makeLink(root / "home/Library/Caches", root / "elsewhere");

    auto report = FileRemover::remove(root / "home/Library/Caches/Tool", GetParam());

    EXPECT_FALSE(report.removed());
    ASSERT_EQ(report.failures.size(), 1u);
    // The link at Caches stops the walk at that component. The test accepts ELOOP or ENOTDIR, as
    // the refusal can surface as either code.
    EXPECT_TRUE(report.failures[0].code == ELOOP || report.failures[0].code == ENOTDIR) << report.message();
    EXPECT_TRUE(fs::exists(root / "elsewhere/Tool/data"));
}

TEST_P(FileRemoverTest, AMissingItemCountsAsRemovedAndAsNeverThere) {
    auto report = FileRemover::remove(root / "no/such/item", GetParam());
    // A missing item reports existed as false yet removed() as true, so removing something already
    // gone is not a failure.
    EXPECT_FALSE(report.existed);
    EXPECT_TRUE(report.removed());
}

TEST_F(FileRemoverTest, GoesOnPastEntriesItCannotDeleteAndNamesEach) {
    auto tree = root / "Caches/com.acme.editor";
    UninstallFixtureFolder::writeFile(tree / "a/locked");
    UninstallFixtureFolder::writeFile(tree / "b/locked");
    UninstallFixtureFolder::writeFile(tree / "c/free");
    UninstallFixtureUndeletable locks;
    if (!locks.protect(tree / "a/locked") || !locks.protect(tree / "b/locked"))
        GTEST_SKIP() << "this file system cannot make entries undeletable";

    auto report = FileRemover::remove(tree);
    // The locks are released right after the call, before an ASSERT can end the test and leave
    // entries that cleanup cannot delete.
    locks.releaseAll();

    ASSERT_EQ(report.failures.size(), 2u);
    // The failures come in no fixed order, so their paths are sorted before comparing.
    std::vector<fs::path> failed{report.failures[0].path, report.failures[1].path};
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<fs::path>{tree / "a/locked", tree / "b/locked"}));
    EXPECT_FALSE(report.failures[0].message.empty());
    EXPECT_TRUE(fs::exists(tree / "a/locked"));
    // Folder c is gone even though its siblings failed, because removal carries on past each entry
    // it cannot delete.
    EXPECT_FALSE(fs::exists(tree / "c"));
}

TEST_F(FileRemoverTest, RemovesAnEntryOfAnOpenFolderByName) {
    UninstallFixtureFolder::writeFile(root / "parent/child/file");
    FileDescriptor parent(::open((root / "parent").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent);

    // removeAt takes an open folder and a single entry name; the path is only what the report
    // names. An empty name, dot, dot-dot and a name with a slash are all refused, and the parent
    // survives.
    EXPECT_TRUE(FileRemover::removeAt(parent.get(), "child", root / "parent/child").removed());
    EXPECT_FALSE(fs::exists(root / "parent/child"));
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(FileRemover::removeAt(parent.get(), bad, root / "parent").removed()) << bad;
    EXPECT_TRUE(fs::exists(root / "parent"));
}

}  // namespace
