/*
 * Checks how an uninstall is planned. It covers error texts and plan totals, which application
 * paths count as the protected system volume, refusals for items that cannot be uninstalled, and
 * background planning of existing data with allocated sizes. It also covers how allocated size is
 * counted and how duplicate paths collapse. makePlanNow plans synchronously and returns its
 * outcome. makePlan hands the work to the scheduler and reports through a callback, which the
 * ManualScheduler test drives step by step.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Services/ApplicationUninstaller.hpp"
#include "fixtures/UninstallFixture.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixture;
using tilio::fixtures::UninstallFixtureFolder;
namespace fs = std::filesystem;

namespace {

// Computes the allocated size the way the tests expect it. lstat does not follow a link, and
// st_blocks is in 512-byte units whatever the file system's block size, so the count is multiplied
// by 512.
std::int64_t blocks(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// The texts name the app by its last path component, such as "Foo.app" from
// "/Applications/Foo.app". missingApplication quotes the full path instead, and trashFailed
// appends the given reason after a space.
TEST(UninstallRecords, ErrorTextsAndTotals) {
    using E = ApplicationUninstallError;
    struct Case {
        E error;
        const char* text;
    } cases[] = {
        {E::trashFailed("/Applications/Foo.app", "Bar"), "Could not move Foo.app to Trash. Bar"},
        {E::missingApplication("/Applications/Foo.app"), "The app could not be found at /Applications/Foo.app."},
        {E::protectedSystemApplication("/System/Applications/Chess.app"),
         "Chess.app is installed on the protected macOS system volume and cannot be moved to Trash by Tilio."},
        {E::trashTimedOut("/Applications/Foo.app"),
         "Moving Foo.app to Trash took too long. The app may be protected by macOS or blocked by a permissions prompt."},
        {E::unsupportedItem(), "Only applications can be uninstalled."},
        {E::missingBundleIdentifier(),
         "This app does not have a bundle identifier, so Tilio cannot safely remove its stored data."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.errorDescription(), c.text);

    // The fields are identifier, app URL, app byte count and data targets. The total is the app's
    // bytes plus each target's bytes: 5000 + 10 + 20 = 5030.
    ApplicationUninstallPlan plan{"com.acme.editor", "/Applications/Foo.app", 5000, {}};
    EXPECT_EQ(plan.totalRecoverableByteCount(), 5000);
    plan.dataTargets = {{"/a", 10}, {"/b", 20}};
    EXPECT_EQ(plan.totalRecoverableByteCount(), 5030);
    // Targets compare by byte count as well as by URL.
    EXPECT_NE((ApplicationUninstallTarget{"/a", 1}), (ApplicationUninstallTarget{"/a", 2}));
}

// Protection is decided from the path text and then from where links lead. The "/System" and
// "/Library/Apple" prefixes count only as whole components, so "/Library/AppleScript" does not
// count, and only case-sensitively, so "/system" does not. ".." steps are resolved and file URLs
// are accepted.
TEST(UninstallPlan, ProtectedApplicationsByTextAndByWhereLinksLead) {
    UninstallFixtureFolder root;
    UninstallFixtureFolder::makeLink(root / "Applications/Chess.app", "/System/Applications/Chess.app");
    UninstallFixtureFolder::makeLink(root / "Applications/Utilities", "/System/Applications/Utilities");
    UninstallFixtureFolder::makeLink(root / "Applications/Apple", "/Library/Apple/Tools");
    // The relative link climbs more levels than exist, which stops at "/" and still lands under
    // /System.
    UninstallFixtureFolder::makeLink(root / "Applications/Relative.app", "../../../../../../../System/X.app");
    // Own.app is a real folder with no link, so nothing leads it into /System.
    UninstallFixtureFolder::writeFile(root / "Applications/Own.app/Contents/Info.plist");
    struct Case {
        std::string path;
        bool isProtected;
    } cases[] = {
        {"/System/Applications/Safari.app", true},
        {"/System", true},
        {"/Library/Apple/System/Library/CoreServices/Tool.app", true},
        {"/Applications/Safari.app", false},
        {"/Library/AppleScript/Tool.app", false},
        {"/system/Applications/Safari.app", false},
        {"/Applications/../System/Applications/Safari.app", true},
        {"file:///System/Applications/Chess%20Game.app/", true},
        {"file:///Applications/Chess.app/", false},
        {(root / "Applications/Chess.app").string(), true},
        {(root / "Applications/Utilities/Terminal.app").string(), true},
        {(root / "Applications/Apple/Tool.app").string(), true},
        {(root / "Applications/Relative.app").string(), true},
        {(root / "Applications/Own.app").string(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationUninstaller::isProtectedSystemApplicationURL(c.path), c.isProtected) << c.path;
}

TEST(UninstallPlan, RefusesWhatCannotBeUninstalled) {
    UninstallFixture fixture;
    auto app = fixture.makeApplication("Gone", "com.acme.gone");
    fs::remove_all(app);
    UninstallFixtureFolder::makeLink(fixture.applications() / "Dangling.app", fixture.root() / "nowhere");

    // The item's kind is switched to folder so the planner refuses it as unsupported.
    auto folderItem = UninstallFixture::itemFor(fixture.applications() / "Folder", std::nullopt);
    folderItem.kind = LaunchItemKind::folder;
    using Kind = ApplicationUninstallError::Kind;
    // The expected kinds show the order of checks. The item kind comes first. Next comes a missing
    // or whitespace-only identifier, which wins even under /System. Then comes the protected
    // volume, then a missing bundle, and a dangling link counts as missing. A trailing slash must
    // not lose the app name from the text.
    struct Case {
        const char* what;
        LaunchItem item;
        Kind kind;
        std::string text;  // empty: not checked
    } cases[] = {
        {"folder", folderItem, Kind::unsupportedItem, ""},
        {"blank identifier under /System",
         UninstallFixture::itemFor("/System/Applications/Calculator.app", std::string(" \n\t")),
         Kind::missingBundleIdentifier, ""},
        {"no identifier", UninstallFixture::itemFor(app, std::nullopt), Kind::missingBundleIdentifier, ""},
        {"system application", UninstallFixture::itemFor("/System/Applications/Calculator.app", std::string("com.x.calc")),
         Kind::protectedSystemApplication, ""},
        // A bundle path stored as a folder ("…/X.app/") once showed " is installed on…" without the name.
        {"system application as a folder path",
         UninstallFixture::itemFor("/System/Applications/Calculator.app/", std::string("com.x.calc")),
         Kind::protectedSystemApplication,
         "Calculator.app is installed on the protected macOS system volume and cannot be moved to Trash by Tilio."},
        {"deleted bundle", UninstallFixture::itemFor(app, std::string("com.acme.gone")), Kind::missingApplication, ""},
        {"deleted bundle as a folder path", UninstallFixture::itemFor(app.string() + "/", std::string("com.acme.gone")),
         Kind::missingApplication, "The app could not be found at " + app.string() + "."},
        {"dangling link", UninstallFixture::itemFor(fixture.applications() / "Dangling.app", std::string("com.acme.d")),
         Kind::missingApplication, ""},
    };
    // Only a home folder is given, and planning goes through makePlanNow, which returns its
    // outcome directly.
    ApplicationUninstaller uninstaller({.home = fixture.home()});
    for (const auto& c : cases) {
        auto outcome = uninstaller.makePlanNow(c.item);
        // ASSERT ends the test before error() is read from an outcome that holds a plan.
        ASSERT_FALSE(outcome) << c.what;
        EXPECT_EQ(outcome.error().kind, c.kind) << c.what;
        if (!c.text.empty()) {
            EXPECT_EQ(outcome.error().errorDescription(), c.text) << c.what;
        }
    }

    auto kept = fixture.makeApplication("Kept", "com.acme.kept");
    // A trailing slash is accepted, and the plan's appURL is the path without it.
    auto plan = uninstaller.makePlanNow(UninstallFixture::itemFor(kept.string() + "/", std::string("com.acme.kept")));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->appURL, kept);
}

TEST(UninstallPlan, PlansTheExistingDataWithAllocatedSizesInTheBackground) {
    UninstallFixture fixture;
    auto scenario = fixture.buildAcmeEditor();
    ManualScheduler scheduler;
    ApplicationUninstaller uninstaller({.home = fixture.home(), .scheduler = &scheduler});

    std::optional<ApplicationUninstaller::PlanOutcome> outcome;
    // While background work is held, runUntilIdle drains other queued work but leaves the planning
    // task pending. This shows the plan is computed off the calling path and the callback has not
    // run yet.
    scheduler.holdBackgroundWork(true);
    uninstaller.makePlan(scenario.item, [&](auto result) { outcome = std::move(result); });
    scheduler.runUntilIdle();
    EXPECT_FALSE(outcome);
    EXPECT_EQ(scheduler.pendingBackgroundTasks(), 1u);
    // Releasing the hold and draining again runs the planning task and delivers its result to the
    // callback.
    scheduler.holdBackgroundWork(false);
    scheduler.runUntilIdle();

    // The outcome is an optional holding a result, and both the optional and the result must be
    // set.
    ASSERT_TRUE(outcome && *outcome);
    const auto& plan = outcome->value();
    EXPECT_EQ(plan.bundleIdentifier, "com.acme.editor");
    EXPECT_EQ(plan.appURL, scenario.app);
    std::vector<std::string> planned;
    for (const auto& target : plan.dataTargets) {
        planned.push_back(target.url.lexically_relative(fixture.home()).string());
        // Each target's size must equal allocatedByteCount on the same path and be positive, so
        // every planned target exists. The order must also match the expected list.
        EXPECT_EQ(target.byteCount, ApplicationUninstaller::allocatedByteCount(target.url)) << target.url;
        EXPECT_GT(target.byteCount, 0) << target.url;
    }
    EXPECT_EQ(planned, scenario.expected);
    EXPECT_EQ(plan.appByteCount, ApplicationUninstaller::allocatedByteCount(scenario.app));
}

TEST(UninstallPlan, AllocatedSizeCountsBlocksAndEveryNameButNeverFollowsLinks) {
    UninstallFixtureFolder root;
    auto tree = root / "tree";
    UninstallFixtureFolder::writeFileOfSize(tree / "small", 10);
    UninstallFixtureFolder::writeFileOfSize(tree / "sub/big", 100000);
    fs::create_hard_link(tree / "sub/big", tree / "sub/big-again");
    UninstallFixtureFolder::writeFileOfSize(root / "outside", 500000);
    UninstallFixtureFolder::makeLink(tree / "link", root / "outside");
    {
        // Sparse: a large length with almost nothing allocated.
        int fd = ::open((tree / "sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::ftruncate(fd, 50'000'000), 0);
        ::close(fd);
    }

    // The expected total counts the tree folder, "small", "sub", and the hard-linked file once for
    // each of its two names. It also counts the link's own blocks but not its 500000-byte target,
    // plus the few blocks the sparse file has allocated.
    const auto expected = blocks(tree) + blocks(tree / "small") + blocks(tree / "sub") + 2 * blocks(tree / "sub/big") +
                          blocks(tree / "link") + blocks(tree / "sparse");
    EXPECT_EQ(ApplicationUninstaller::allocatedByteCount(tree), expected);
    EXPECT_EQ(ApplicationUninstaller::allocatedByteCount(tree / "small"), blocks(tree / "small"));
    // The sparse file's 50,000,000-byte length must not count; only its allocated blocks do.
    EXPECT_LT(ApplicationUninstaller::allocatedByteCount(tree / "sparse"), 1'000'000);
    // A missing path counts as zero rather than failing.
    EXPECT_EQ(ApplicationUninstaller::allocatedByteCount(root / "missing"), 0);
}

TEST(UninstallPlan, DuplicatesAreOneFileSystemObject) {
    UninstallFixtureFolder root;
    UninstallFixtureFolder::writeFile(root / "Library/Caches/Real/file");
    UninstallFixtureFolder::makeLink(root / "Library/Caches/Alias", root / "Library/Caches/Real");
    UninstallFixtureFolder::writeFile(root / "Library/Caches/real/file");  // another folder on this file system

    // Paths naming one file-system object collapse into one. "Alias" resolves to "Real", which
    // came first, and "./Real" is the same folder. Paths that do not exist, such as "file10" and
    // "file2", are kept. The survivors come back in Finder order, so "file2" precedes "file10".
    auto kept = ApplicationUninstaller::deduplicatedFileSystemURLs(
        {root / "Library/Caches/Real", root / "Library/Caches/real", root / "Library/Caches/Alias",
         root / "Library/Caches/./Real", root / "Library/Caches/file10", root / "Library/Caches/file2"});

    // The link goes (its folder came first); the two spellings are two folders here.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0], root / "Library/Caches/file2");
    EXPECT_EQ(kept[1], root / "Library/Caches/file10");
    // The last two are compared as a set because the test does not fix the relative order of
    // "Real" and "real".
    EXPECT_EQ((std::set<fs::path>{kept[2], kept[3]}),
              (std::set<fs::path>{root / "Library/Caches/Real", root / "Library/Caches/real"}));
}

}  // namespace
