/*
 * Tests export and import of backups through TilioBackupManager, and the reconciliation of
 * imported pages. The fixture points the user folders, the standard defaults, the notification
 * center and the main scheduler at a fresh per-test home and its own objects, and clears them
 * again in TearDown. Imports finish on the manual scheduler, so the helpers run it until idle
 * before reading the outcome. FakeScanner stands for the installed applications that the import
 * matches items against. The tests cover round trips, matching by identifier or path, the copy of
 * the replaced layout kept beside it and the pruning of such copies, failures that change nothing,
 * the mapping of unknown settings to defaults, and the splitting of long pages.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "Models/TilioBackupDocument.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/TilioDockIconPreference.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/ApplicationScanner.hpp"
#include "Services/TilioBackupManager.hpp"
#include "Services/TilioDatabase.hpp"
#include "Support/TilioNotificationName.hpp"
#include "fixtures/AppBundle.hpp"
#include "fixtures/ScopedEnvironment.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

// Puts n, zero-padded to 12 digits, into the last group of a fixed UUID; for example id(7) parses
// "00000000-0000-4000-8000-000000000007". n must not be negative, or the text loses its shape.
Uuid id(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

// The subtitle is the name of the folder that holds the app, so "/Applications/Tools/Notes.app"
// gives "Tools". addedAt is fixed so that items built twice compare equal.
LaunchItem app(int n, const std::string& name, const std::string& path, std::optional<std::string> bundleID,
               std::int64_t sortIndex = 0) {
    LaunchItem item;
    item.id = id(n);
    item.displayName = name;
    item.subtitle = fs::path(path).parent_path().filename().string();
    item.url = Url::fileUrl(path, true);
    item.bundleIdentifier = std::move(bundleID);
    item.sourcePath = path;
    item.sortIndex = sortIndex;
    item.addedAt = Date{700000000};
    return item;
}

// A folder's URL is built from its own id, so two folders never share one.
LaunchItem folder(int n, const std::string& name, std::int64_t sortIndex) {
    LaunchItem item;
    item.id = id(n);
    item.kind = LaunchItemKind::folder;
    item.displayName = name;
    item.url = "tilio://folder/" + item.id.toString();
    item.sortIndex = sortIndex;
    item.addedAt = Date{700000000};
    return item;
}

// Returns a copy placed in `parent`, with its sortIndex counted within that folder.
LaunchItem member(LaunchItem item, const LaunchItem& parent, std::int64_t sortIndex) {
    item.parentID = parent.id;
    item.sortIndex = sortIndex;
    return item;
}

// Midnight UTC of the given date, converted to the file clock so it can be passed to
// last_write_time.
fs::file_time_type fileTime(int year, int month, int day) {
    using namespace std::chrono;
    return file_clock::from_sys(system_clock::time_point(sys_days(std::chrono::year(year) / month / day)));
}

// The arrangements imports kept beside `file`.
std::set<fs::path> keptArrangements(const fs::path& file) {
    std::set<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("pages.json.before-import-")) kept.insert(entry.path());
    return kept;
}

// Gives the base class no roots to scan; scanNow always reports `items_` and nothing in its second
// part.
class FakeScanner : public ApplicationScanner {
public:
    explicit FakeScanner(std::vector<LaunchItem> items)
        : ApplicationScanner(std::vector<fs::path>{}), items_(std::move(items)) {}
    ApplicationScanResult scanNow() const override { return {items_, {}}; }

private:
    std::vector<LaunchItem> items_;
};

// Every test here gets its own home and replaces the process-wide defaults, center and scheduler
// with its own members.
class BackupManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's folders; whatever an earlier run left behind is removed first.
        home = fs::temp_directory_path() / ("tilio-backup-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
        UserFolders::setCurrent(home);
        UserDefaults::setStandard(&defaults);
        NotificationCenter::setDefaultCenter(&center);
        Scheduler::setMain(&scheduler);
        // Built after setCurrent, so the default layout file lies under this home, in
        // Library/Application Support/Tilio as the later tests show.
        database = std::make_unique<TilioDatabase>(TilioDatabase::defaultDatabaseURL(), &scheduler);
    }
    // The globals are cleared before the fixture's members are destroyed, so none of them is left
    // pointing at a destroyed object.
    void TearDown() override {
        Scheduler::setMain(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        UserDefaults::setStandard(nullptr);
        fs::remove_all(home);
    }

    // importBackup finishes on the scheduler, so nothing is in `outcome` until runUntilIdle has
    // drained it; if the callback never ran, the test fails and the caller gets a "no outcome"
    // failure.
    Result<TilioBackupImportResult> import(const fs::path& file, const ApplicationScanner& scanner) {
        std::optional<Result<TilioBackupImportResult>> outcome;
        TilioBackupManager::importBackup(file, [&](Result<TilioBackupImportResult> r) { outcome = std::move(r); },
                                         {&defaults, database.get(), &scanner, &scheduler});
        scheduler.runUntilIdle();
        EXPECT_TRUE(outcome.has_value());
        return outcome ? std::move(*outcome) : Result<TilioBackupImportResult>::failure("no outcome");
    }

    // Always writes to the same path, so each call replaces the document written before.
    fs::path writeDocument(const TilioBackupDocument& document) {
        auto file = home / "in.tiliobackup";
        EXPECT_TRUE(AtomicFile::write(file, document.encode()).ok());
        return file;
    }

    fs::path home;
    UserDefaults defaults;
    NotificationCenter center;
    ManualScheduler scheduler;
    std::unique_ptr<TilioDatabase> database;
};

}  // namespace

TEST_F(BackupManagerTest, ExportImportIntoAnEmptyHomeAndExportAgainGivesTheSameDocument) {
    auto notes = app(1, "Notes", "/Applications/Notes.app", "com.example.notes", 0);
    auto games = folder(2, "Games", 1);
    auto chess = member(app(3, "Chess", "/Applications/Chess.app", "com.example.chess"), games, 0);
    chess.customDisplayName = "Schach";
    chess.lastOpenedAt = Date{700001000};
    chess.openCount = 4;
    auto hidden = app(4, "Stocks", "/Applications/Stocks.app", "com.example.stocks", 7);
    hidden.isHidden = true;
    ASSERT_TRUE(database->savePages({LaunchPage{id(100), 0, {notes, games, chess, hidden}}}).ok());
    defaults.set("Tilio.hotCorner", "topRight");
    defaults.set("Tilio.backgroundWallpaperBlur", 12.5);
    defaults.set("Tilio.backgroundStyle", "image");
    auto picture = home / "picture.png";
    std::ofstream(picture) << "png bytes";
    defaults.set("Tilio.backgroundCustomImagePath", picture.string());
    // Makes the Dock icon setting part of the exported preferences, so the comparison below covers
    // it too.
    TilioDockIconPreference::apply(TilioDockIcon::minimal, defaults);

    auto first = home / "first.tiliobackup";
    // Export does not scan applications, so no scanner is given.
    ASSERT_TRUE(TilioBackupManager::exportBackup(first, {&defaults, database.get(), nullptr, &scheduler}).ok());

    // A fresh home with the same applications installed.
    fs::remove_all(home / "Library");
    UserDefaults fresh;
    UserDefaults::setStandard(&fresh);
    // The folder is not an application, so only the three apps are listed; the folder is still
    // restored, which makes 4 items: Notes, Games, Chess and Stocks.
    FakeScanner scanner({notes, chess, hidden});
    std::optional<Result<TilioBackupImportResult>> outcome;
    int reloads = 0;
    auto token = center.addObserver(TilioNotificationName::pagesDidChangeExternally, nullptr,
                                    [&](const Notification&) { ++reloads; });
    TilioBackupManager::importBackup(first, [&](Result<TilioBackupImportResult> r) { outcome = std::move(r); },
                                     {&fresh, database.get(), &scanner, &scheduler});
    scheduler.runUntilIdle();
    ASSERT_TRUE(outcome && outcome->ok()) << (outcome ? outcome->error().message : "none");
    EXPECT_EQ((*outcome)->summary(), "Backup imported. 4 items restored.");
    // One import sends exactly one pagesDidChangeExternally notice.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(fresh.string("Tilio.backgroundStyle"), "image");
    // The image is copied to a place of the import's own, so the stored path differs, while the
    // exported bytes below must still match.
    EXPECT_NE(fresh.string("Tilio.backgroundCustomImagePath"), picture.string());

    auto second = home / "second.tiliobackup";
    ASSERT_TRUE(TilioBackupManager::exportBackup(second, {&fresh, database.get(), nullptr, &scheduler}).ok());
    auto a = TilioBackupDocument::decode(*AtomicFile::read(first, 1 << 20));
    auto b = TilioBackupDocument::decode(*AtomicFile::read(second, 1 << 20));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->pages, b->pages);
    EXPECT_EQ(a->preferences, b->preferences);
    ASSERT_TRUE(a->customWallpaper && b->customWallpaper);
    EXPECT_EQ(a->customWallpaper->base64Data, b->customWallpaper->base64Data);
    // `fresh` goes away when the test body ends, so the standard defaults are pointed back at the
    // fixture's object first.
    UserDefaults::setStandard(&defaults);
}

TEST_F(BackupManagerTest, ReconcilesAgainstTheInstalledApplications) {
    // Page sortIndex 0: Notes (identifier match), Editor (path match, blank identifier), Gone1,
    //                   Games{Gone2, Gone3} (kept empty), Mail whose folder is elsewhere (orphan).
    // Page sortIndex 5, stored first: Gone4..Gone6 -> dropped. Page sortIndex 9: Mail.
    auto installedNotes = app(50, "Notes 2", "/Applications/Tools/Notes.app", "com.example.notes");
    installedNotes.version = "2.0";
    auto installedEditor = app(51, "Editor", "/Applications/Editor.app", std::nullopt);
    auto installedMail = app(52, "Mail", "/Applications/Mail.app", "com.example.mail");

    auto notes = app(1, "Notes", "/Applications/Notes.app", "com.example.notes", 4);
    notes.customDisplayName = "My Notes";
    notes.openCount = 9;
    auto editor = app(2, "Editor", "/Applications/Editor.app", std::string(), 2);
    auto gone1 = app(3, "Gone1", "/Applications/Gone1.app", "com.example.gone1", 0);
    auto games = folder(4, "Games", 3);
    auto gone2 = member(app(5, "Gone2", "/Applications/Gone2.app", "g2"), games, 0);
    auto gone3 = member(app(6, "Gone3", "/Applications/Gone3.app", "g3"), games, 1);
    auto orphan = app(7, "Mail", "/Applications/Mail.app", "com.example.mail", 9);
    orphan.parentID = id(999);

    TilioBackupDocument document;
    document.pages = {
        LaunchPage{id(201), 5,
                   {app(8, "Gone4", "/A/Gone4.app", "g4"), app(9, "Gone5", "/A/Gone5.app", "g5"),
                    app(10, "Gone6", "/A/Gone6.app", "g6")}},
        LaunchPage{id(200), 0, {notes, editor, gone1, games, gone2, gone3, orphan}},
        LaunchPage{id(202), 9, {app(11, "Mail", "/Applications/Mail.app", "com.example.mail")}},
    };
    FakeScanner scanner({installedNotes, installedEditor, installedMail});
    auto result = import(writeDocument(document), scanner);
    ASSERT_TRUE(result.ok()) << result.error().message;
    // Five restored: Notes, Editor, Games, the orphan Mail and the Mail on the last page. Gone1 to
    // Gone3 are named before Gone4 although their page is stored second, because pages are handled
    // in sortIndex order; only five names are listed and the sixth counts as one more.
    EXPECT_EQ(result->summary(),
              "Backup imported. 5 items restored, 6 missing apps skipped: Gone1, Gone2, Gone3, Gone4, Gone5, and 1 more.");

    auto pages = database->loadPages();
    // The page whose items are all missing is dropped, and the pages that remain are renumbered
    // from 0, so 9 becomes 1.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].id, id(200));
    EXPECT_EQ(pages[0].sortIndex, 0);
    EXPECT_EQ(pages[1].id, id(202));
    EXPECT_EQ(pages[1].sortIndex, 1);

    const auto& items = pages[0].items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].id, id(1));
    // The path, name and version come from the installed application, while the id, the custom
    // name and the open count are the backup's.
    EXPECT_EQ(items[0].sourcePath, "/Applications/Tools/Notes.app");
    EXPECT_EQ(items[0].displayName, "Notes 2");
    EXPECT_EQ(items[0].version, "2.0");
    EXPECT_EQ(items[0].customDisplayName, "My Notes");
    EXPECT_EQ(items[0].openCount, 9);
    EXPECT_EQ(items[1].sourcePath, "/Applications/Editor.app");
    EXPECT_EQ(items[2].kind, LaunchItemKind::folder);
    // The orphan's parent id(999) is on no page, so it becomes a root item.
    EXPECT_FALSE(items[3].parentID.has_value());
    // Root items renumbered in their old order: editor 2, games 3, notes 4, orphan 9.
    EXPECT_EQ(items[1].sortIndex, 0);
    EXPECT_EQ(items[2].sortIndex, 1);
    EXPECT_EQ(items[0].sortIndex, 2);
    EXPECT_EQ(items[3].sortIndex, 3);
}

// The program imports with a scanner of its own, which the import once
// dropped while the scan still ran: every import crashed.
TEST_F(BackupManagerTest, AnImportWithItsOwnScannerFindsTheInstalledApplications) {
    // With no scanner given, the import makes its own, which finds the bundle written under the
    // roots named in TILIO_APPLICATION_ROOTS.
    fixtures::ScopedEnvironment environment;
    const auto roots = home / "Applications";
    fixtures::AppBundleSpec spec;
    spec.fileName = "Notes.app";
    spec.bundleIdentifier = "com.example.notes";
    const auto notes = fixtures::writeAppBundle(roots, spec);
    environment.set("TILIO_APPLICATION_ROOTS", roots.string());
    TilioBackupDocument document;
    document.pages = {LaunchPage{id(200), 0,
                                 {app(1, "Notes", "/elsewhere/Notes.app", "com.example.notes"),
                                  app(2, "Gone", "/elsewhere/Gone.app", "com.example.gone")}}};
    std::optional<Result<TilioBackupImportResult>> outcome;
    TilioBackupManager::importBackup(writeDocument(document),
                                     [&](Result<TilioBackupImportResult> r) { outcome = std::move(r); },
                                     {&defaults, database.get(), nullptr, &scheduler});
    scheduler.runUntilIdle();
    ASSERT_TRUE(outcome && outcome->ok()) << (outcome ? outcome->error().message : "none");
    EXPECT_EQ((*outcome)->summary(), "Backup imported. 1 items restored, 1 missing apps skipped: Gone.");
    auto pages = database->loadPages();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].items.size(), 1u);
    // The restored item points at the bundle found on disk, not at the backup's /elsewhere path.
    EXPECT_EQ(pages[0].items[0].sourcePath, notes.string());
}

// The arrangement on disk, whatever the backup holds, is never just erased.
TEST_F(BackupManagerTest, AnImportKeepsTheArrangementItReplacesBesideIt) {
    const auto notes = app(1, "Notes", "/Applications/Notes.app", "com.example.notes");
    struct Case {
        const char* name;
        std::vector<LaunchPage> pages;
        std::string style;
        std::size_t pagesAfter;
        const char* summary;
    };
    // An import that leaves no pages, and one that falls back to the desktop wallpaper, must still
    // keep the layout it replaces.
    const Case cases[] = {
        {"no pages", {}, "wallpaper", 0, "Backup imported. 0 items restored."},
        {"only empty pages", {LaunchPage{id(300), 0, {}}, LaunchPage{id(301), 1, {}}}, "solid", 0,
         "Backup imported. 0 items restored."},
        {"an image style without its image", {LaunchPage{id(302), 0, {notes}}}, "image", 1,
         "Backup imported. 1 items restored. The backup's background is an image it does not contain, so the "
         "desktop wallpaper is shown."},
    };
    const auto file = TilioDatabase::defaultDatabaseURL();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the layout's folder clears the copies kept in the case before, so exactly one
        // copy is expected afterwards.
        fs::remove_all(file.parent_path());
        const std::vector<LaunchPage> before = {LaunchPage{id(100), 0, {notes}}};
        ASSERT_TRUE(database->savePages(before).ok());
        const std::string previous = *AtomicFile::read(file, 1 << 20);
        TilioBackupDocument document;
        document.pages = c.pages;
        document.preferences.backgroundStyle = c.style;
        auto result = import(writeDocument(document), FakeScanner({notes}));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(database->loadPages().size(), c.pagesAfter);

        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().rfind("pages.json.before-import-", 0) == 0) kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(*AtomicFile::read(kept[0], 1 << 20), previous);
        // The summary ends by naming the full path of the kept copy.
        EXPECT_EQ(result->summary(), std::string(c.summary) + " The previous arrangement was kept as " +
                                         kept[0].string() + ".");
    }
}

// A layout file that links elsewhere is kept as the bytes it showed; repeated
// imports keep only the newest few arrangements, and no other file goes.
TEST_F(BackupManagerTest, ImportsKeepRealCopiesOfTheNewestArrangementsOnly) {
    const auto notes = app(1, "Notes", "/Applications/Notes.app", "com.example.notes");
    const auto file = TilioDatabase::defaultDatabaseURL();
    const fs::path stored = home / "dotfiles" / "pages.json";
    fs::create_directories(file.parent_path());
    // A damaged copy must survive pruning, while the 2020 before-import copy is old enough to be
    // pruned.
    const fs::path damaged = file.string() + ".damaged-20200101T000000Z";
    const fs::path oldest = file.string() + ".before-import-20200101T000000Z";
    for (const auto& other : {damaged, oldest}) ASSERT_TRUE(AtomicFile::write(other, "old").ok());

    std::vector<std::string> previous;
    std::vector<fs::path> keptPaths;
    for (int round = 0; round < 7; ++round) {
        SCOPED_TRACE(round);
        // The arrangement on disk lives behind a symbolic link.
        TilioDatabase elsewhere(stored, &scheduler);
        ASSERT_TRUE(elsewhere.savePages({LaunchPage{id(100 + round), 0, {notes}}}).ok());
        fs::remove(file);
        fs::create_symlink(stored, file);
        previous.push_back(AtomicFile::read(stored, 1 << 20).valueOr("none"));

        TilioBackupDocument document;
        document.pages = {LaunchPage{id(200 + round), 0, {notes}}};
        auto result = import(writeDocument(document), FakeScanner({notes}));
        ASSERT_TRUE(result.ok()) << result.error().message;
        keptPaths.push_back(result->previousLayoutPath);
        // Whatever later rewrites the link's target leaves the kept copy alone.
        ASSERT_TRUE(elsewhere.savePages({}).ok());
        EXPECT_EQ(AtomicFile::read(keptPaths.back(), 1 << 20).valueOr("none"), previous.back());
    }

    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("pages.json.before-import-")) kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    // Of the seven rounds' copies, only the last keptLayoutsBeforeImport may remain; the 2020 copy
    // and those of the earlier rounds are gone.
    std::vector<fs::path> newest(keptPaths.end() - TilioBackupManager::keptLayoutsBeforeImport, keptPaths.end());
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(kept, newest);
    // Starting at 2 reads the copies of the last five rounds, the ones expected to remain here.
    for (std::size_t i = 2; i < keptPaths.size(); ++i)
        EXPECT_EQ(AtomicFile::read(keptPaths[i], 1 << 20).valueOr("none"), previous[i]) << keptPaths[i];
    EXPECT_EQ(*AtomicFile::read(damaged, 1 << 20), "old");
}

// Five copies stamped and written in the future by a clock once set ahead
// made the copy an import had just kept sort oldest: it was removed at once
// while the result named it. It stays; the future copies keep their places
// until the clock passes them.
TEST_F(BackupManagerTest, CopiesStampedInTheFutureNeverPushOutTheArrangementJustKept) {
    const auto notes = app(1, "Notes", "/Applications/Notes.app", "com.example.notes");
    const auto file = TilioDatabase::defaultDatabaseURL();
    fs::create_directories(file.parent_path());
    std::vector<fs::path> future;
    // Suffixes "", -2 to -5 give five copies with one stamp, ordered from the bare name up to -5,
    // all with a file time in 2099.
    for (const char* suffix : {"", "-2", "-3", "-4", "-5"}) {
        future.push_back(file.string() + ".before-import-20991231T000000Z" + suffix);
        ASSERT_TRUE(AtomicFile::write(future.back(), "from the future").ok());
        fs::last_write_time(future.back(), fileTime(2099, 12, 31));
    }

    ASSERT_TRUE(database->savePages({LaunchPage{id(100), 0, {notes}}}).ok());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string previous = *AtomicFile::read(file, 1 << 20);
        TilioBackupDocument document;
        document.pages = {LaunchPage{id(200 + round), 0, {notes}}};
        auto result = import(writeDocument(document), FakeScanner({notes}));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_NE(result->summary().find("was kept as " + result->previousLayoutPath), std::string::npos);
        // The copy just kept must still exist and hold the layout that was replaced, even though
        // the future copies sort after it.
        EXPECT_EQ(AtomicFile::read(result->previousLayoutPath, 1 << 20).valueOr("removed"), previous);
    }
    const auto kept = keptArrangements(file);
    EXPECT_EQ(kept.size(), TilioBackupManager::keptLayoutsBeforeImport);
    // Two new copies and three future ones make five: the future copies with no suffix and with -2
    // are the oldest by name and are removed.
    EXPECT_TRUE(kept.contains(future[4]) && kept.contains(future[3]) && kept.contains(future[2]))
        << "the newest of the others stay";
}

// A kept copy is a link to the arrangement it kept, so its file time is when
// that arrangement was written: one restored from a backup with its 2020 time
// was removed at the next import, before copies kept earlier, though the
// import before had named it as kept.
TEST_F(BackupManagerTest, AnArrangementRestoredWithAnOldFileTimeStaysAmongTheNewestKept) {
    const auto notes = app(1, "Notes", "/Applications/Notes.app", "com.example.notes");
    const auto file = TilioDatabase::defaultDatabaseURL();
    fs::create_directories(file.parent_path());
    std::vector<fs::path> earlier;
    for (int month = 1; month <= 4; ++month) {
        // Names 20260101T090000Z to 20260401T090000Z, each with a file time on the first of its
        // month.
        earlier.push_back(file.string() + ".before-import-20260" + std::to_string(month) + "01T090000Z");
        ASSERT_TRUE(AtomicFile::write(earlier.back(), "kept in 2026").ok());
        fs::last_write_time(earlier.back(), fileTime(2026, month, 1));
    }
    ASSERT_TRUE(database->savePages({LaunchPage{id(100), 0, {notes}}}).ok());
    // The restored layout is much older on disk than every copy kept before it, so ordering by
    // file time would remove its copy first.
    fs::last_write_time(file, fileTime(2020, 6, 1));  // as cp -p or rsync -a leave it
    const std::string restored = *AtomicFile::read(file, 1 << 20);

    std::vector<fs::path> keptPaths;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TilioBackupDocument document;
        document.pages = {LaunchPage{id(200 + round), 0, {notes}}};
        auto result = import(writeDocument(document), FakeScanner({notes}));
        ASSERT_TRUE(result.ok()) << result.error().message;
        keptPaths.push_back(result->previousLayoutPath);
    }
    EXPECT_EQ(AtomicFile::read(keptPaths[0], 1 << 20).valueOr("removed"), restored)
        << "the restored arrangement is still kept";
    // Of the four earlier copies, only the January one is removed, which leaves three earlier
    // copies and the two new ones.
    const std::set<fs::path> expected = {earlier[1], earlier[2], earlier[3], keptPaths[0], keptPaths[1]};
    EXPECT_EQ(keptArrangements(file), expected) << "the copy kept first goes";
}

TEST(TilioBackupImportResult, SummaryNamesAtMostFiveMissingApplications) {
    const std::pair<int, const char*> cases[] = {
        {0, "Backup imported. 12 items restored."},
        {5, "Backup imported. 12 items restored, 5 missing apps skipped: A, B, C, D, E."},
        {7, "Backup imported. 12 items restored, 7 missing apps skipped: A, B, C, D, E, and 2 more."},
    };
    // Names the first five skipped apps and counts the rest as ", and N more"; with none skipped
    // the sentence stops after the restored count.
    for (const auto& [missing, text] : cases) {
        TilioBackupImportResult result;
        result.restoredItemCount = 12;
        result.skippedApplicationCount = missing;
        for (int i = 0; i < missing; ++i) result.skippedApplicationNames.push_back(std::string(1, char('A' + i)));
        EXPECT_EQ(result.summary(), text);
    }
}

TEST_F(BackupManagerTest, AFailedLayoutWriteChangesNoSettingAndSaysSo) {
    TilioBackupDocument document;
    document.pages = {LaunchPage{id(200), 0, {app(1, "Notes", "/Applications/Notes.app", "com.example.notes")}}};
    document.preferences.hotCorner = "bottomLeft";
    document.preferences.backgroundStyle = "solid";
    defaults.set("Tilio.hotCorner", "topLeft");
    auto file = writeDocument(document);
    // A plain file where the layout's folder should be.
    fs::create_directories(home / "Library" / "Application Support");
    // A plain file stands where the layout's folder must be created, so writing the layout fails.
    std::ofstream(home / "Library" / "Application Support" / "Tilio") << "not a folder";

    FakeScanner scanner({app(1, "Notes", "/Applications/Notes.app", "com.example.notes")});
    auto result = import(file, scanner);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("No setting was changed."), std::string::npos) << result.error().message;
    // The old hot corner stays, and the background style the backup carries is never written.
    EXPECT_EQ(defaults.string("Tilio.hotCorner"), "topLeft");
    EXPECT_FALSE(defaults.string("Tilio.backgroundStyle").has_value());
}

TEST_F(BackupManagerTest, InvalidImageDataStopsTheImportBeforeAnythingChanges) {
    TilioBackupDocument document;
    document.customWallpaper = TilioBackupFile{"x.png", "cG5n\nIGJ5dGVz"};
    document.preferences.hotCorner = "bottomLeft";
    // The image data is checked before anything is written: no setting changes and no layout file
    // appears.
    auto result = import(writeDocument(document), FakeScanner({}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "The backup contains invalid image data.");
    EXPECT_FALSE(defaults.string("Tilio.hotCorner").has_value());
    EXPECT_FALSE(fs::exists(TilioDatabase::defaultDatabaseURL()));
}

TEST_F(BackupManagerTest, AppliesSettingsMappingUnknownValuesToDefaults) {
    struct Case {
        std::string style;
        bool withImage;
        std::string expectedStyle;
    };
    // "image" stays only when the backup carries the image; "glass" is accepted; "Solid" does not
    // match because of its capital letter and falls back to the wallpaper.
    const Case cases[] = {{"image", false, "wallpaper"}, {"image", true, "image"}, {"glass", false, "glass"},
                          {"Solid", false, "wallpaper"}};
    for (const auto& c : cases) {
        TilioBackupDocument document;
        document.preferences.backgroundStyle = c.style;
        document.preferences.hotCorner = "middle";
        document.preferences.launchSort = "byColour";
        document.preferences.solidPreset = "teal";
        document.preferences.dockIcon = "Minimal";
        if (c.withImage) document.customWallpaper = TilioBackupFile{"a.png", "cG5n"};
        auto result = import(writeDocument(document), FakeScanner({}));
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(defaults.string("Tilio.backgroundStyle"), c.expectedStyle) << c.style;
        // Unknown values become the defaults: hot corner none, launch sort default, solid preset
        // graphite, and the standard Dock icon.
        EXPECT_EQ(defaults.string("Tilio.hotCorner"), "none");
        EXPECT_EQ(defaults.string("Tilio.launchSort"), "default");
        EXPECT_EQ(defaults.string("Tilio.backgroundSolidPreset"), "graphite");
        EXPECT_EQ(TilioDockIconPreference::current(defaults), TilioDockIcon::standard);
        // A shortcut setting the backup does not carry stays unset.
        EXPECT_FALSE(TilioBackupManager::currentPreferences(defaults).showLaunchPanelShortcut.has_value());
    }
}

TEST_F(BackupManagerTest, AnImageThatCannotBeRestoredStopsTheImportBeforeTheLayoutIsWritten) {
    const auto before = std::vector<LaunchPage>{LaunchPage{id(300), 0, {app(1, "Notes", "/Applications/Notes.app", "n")}}};
    // The layout saved here is the one that must still be on disk after the failed import.
    ASSERT_TRUE(database->savePages(before).ok());
    // A plain file where the wallpaper folder should be.
    std::ofstream(home / "Library" / "Application Support" / "Tilio" / "CustomWallpaper") << "not a folder";
    std::vector<std::string> posted;
    auto token = center.addObserver(TilioNotificationName::pagesDidChangeExternally, nullptr,
                                    [&](const Notification& n) { posted.push_back(n.name); });

    TilioBackupDocument document;
    document.pages = {LaunchPage{id(200), 0, {app(2, "Mail", "/Applications/Mail.app", "m")}}};
    document.customWallpaper = TilioBackupFile{"x.png", "cG5nIGJ5dGVz"};
    document.preferences.hotCorner = "bottomLeft";
    auto result = import(writeDocument(document), FakeScanner({app(2, "Mail", "/Applications/Mail.app", "m")}));

    // Storing the image fails, and since that happens before the layout is written, the layout,
    // the hot corner and the notices are all unchanged.
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("Nothing was changed."), std::string::npos) << result.error().message;
    EXPECT_EQ(database->loadPages(), before);
    EXPECT_FALSE(defaults.string("Tilio.hotCorner").has_value());
    EXPECT_TRUE(posted.empty());
}

TEST_F(BackupManagerTest, AnImportedImageReplacesTheOldOneOnlyOnceTheLayoutIsWritten) {
    fs::create_directories(home / "Library" / "Application Support");
    TilioBackupDocument document;
    document.pages = {LaunchPage{id(200), 0, {app(2, "Mail", "/Applications/Mail.app", "m")}}};
    document.customWallpaper = TilioBackupFile{"x.png", "cG5nIGJ5dGVz"};
    document.preferences.backgroundStyle = "image";
    std::vector<std::string> posted;
    auto token = center.addObserver(TilioNotificationName::pagesDidChangeExternally, nullptr,
                                    [&](const Notification& n) { posted.push_back(n.name); });
    FakeScanner scanner({app(2, "Mail", "/Applications/Mail.app", "m")});
    ASSERT_TRUE(import(writeDocument(document), scanner).ok());
    // After a first successful import the path of the stored image is recorded, so the failed
    // import below can be checked against it.
    const auto first = defaults.string("Tilio.backgroundCustomImagePath").value_or("");
    ASSERT_TRUE(fs::exists(first));

    // A failed layout write keeps the current image and removes the staged one.
    fs::remove(TilioDatabase::defaultDatabaseURL());
    // A folder with something in it stands where the layout file goes, so the second import fails
    // when it writes the layout.
    fs::create_directories(TilioDatabase::defaultDatabaseURL() / "in the way");
    ASSERT_FALSE(import(writeDocument(document), scanner).ok());
    EXPECT_EQ(defaults.string("Tilio.backgroundCustomImagePath"), first);
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(fs::path(first).parent_path())) images.push_back(entry.path());
    // The image staged by the failed import is gone and only the first one remains; the single
    // notice is the one from the first import.
    EXPECT_EQ(images, std::vector<fs::path>{first});
    EXPECT_EQ(posted.size(), 1u);
}

// Imported pages keep at most 35 visible root items: a longer page is cut
// into pages that follow it, each root taking its folder members along;
// parent cycles are broken.
TEST(BackupReconciliation, LongPagesAreSplitAndParentCyclesBroken) {
    std::vector<LaunchItem> items, installed;
    // Eighty apps, each with sortIndex equal to its number; all of them are installed.
    for (int n = 0; n < 80; ++n) {
        auto item = app(n + 1, "App" + std::to_string(n), "/Applications/App" + std::to_string(n) + ".app",
                        "com.example.app" + std::to_string(n), n);
        installed.push_back(item);
        items.push_back(item);
    }
    auto games = folder(500, "Games", 40);  // slot 40 after the compaction: second page
    items.push_back(games);
    items[0] = member(items[0], games, 0);  // App0 is in the folder
    items[1].isHidden = true;                // hidden: stays on the first page
    items[78].parentID = items[79].id;       // App78 and App79 name each other
    items[79].parentID = items[78].id;
    const std::vector<LaunchPage> pages = {LaunchPage{id(200), 0, items},
                                           LaunchPage{id(201), 1, {app(900, "Other", "/A/Other.app", "o")}}};
    installed.push_back(app(900, "Other", "/A/Other.app", "o"));

    // Reconciliation runs on the pages directly, with an index built from the installed apps,
    // without a database or scheduler.
    auto reconciled = TilioBackupManager::reconcilePages(pages, TilioBackupManager::LocalApplicationIndex(installed));
    ASSERT_EQ(reconciled.pages.size(), 4u);
    std::vector<std::size_t> roots;
    for (std::size_t p = 0; p < reconciled.pages.size(); ++p) {
        EXPECT_EQ(reconciled.pages[p].sortIndex, static_cast<std::int64_t>(p));
        roots.push_back(reconciled.pages[p].rootItems().size());
    }
    // 78 applications (one hidden, one in the folder; the cycle's two are roots now) and the folder.
    EXPECT_EQ(roots, (std::vector<std::size_t>{35, 35, 9, 1}));
    EXPECT_EQ(reconciled.pages[0].id, id(200));
    EXPECT_EQ(reconciled.pages[3].id, id(201));
    // 99 stands for an item found on no page, so a lost item fails the checks below.
    auto pageOf = [&](const Uuid& itemID) {
        for (std::size_t p = 0; p < reconciled.pages.size(); ++p)
            for (const auto& item : reconciled.pages[p].items)
                if (item.id == itemID) return p;
        return std::size_t(99);
    };
    EXPECT_EQ(pageOf(games.id), 1u);
    EXPECT_EQ(pageOf(items[0].id), 1u);
    EXPECT_EQ(pageOf(items[1].id), 0u);
    for (const auto& page : reconciled.pages) {
        std::vector<std::int64_t> slots;
        for (const auto& item : page.rootItems()) slots.push_back(item.sortIndex);
        // On every page, including the pages split off, the root items are numbered 0, 1, 2 in
        // order.
        for (std::size_t k = 0; k < slots.size(); ++k) EXPECT_EQ(slots[k], static_cast<std::int64_t>(k));
        for (const auto& item : page.items) {
            // Neither item of the cycle keeps a parent.
            if (item.id == items[78].id || item.id == items[79].id) {
                EXPECT_FALSE(item.parentID);
            }
        }
    }
}
