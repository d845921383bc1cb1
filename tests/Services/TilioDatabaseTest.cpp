/*
 * Tests how TilioDatabase keeps the launch layout in a JSON file. The output must match a golden
 * file byte for byte, whether encoded whole or in pieces, and non-UTF-8 path bytes must survive a
 * round trip. Damaged files read as empty and are copied aside on the next save. Failed or
 * oversized saves leave the previous file, and queued background saves across two database objects
 * keep the newest snapshot. A killed writer must leave a whole file, and stale temporary files are
 * removed. The fixture routes Logger output into logLines and gives each test a mkdtemp folder and
 * a ManualScheduler whose background work the test runs by hand.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Models/TilioData.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/Text/Utf8.hpp"
#include "Services/TilioDatabase.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

struct TemporaryFolder {
    fs::path path;
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "tilio-database-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the pattern lives in a writable
        // std::string.
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        fs::remove_all(path, ec);
    }
};

// Reads the file as raw bytes, so byte-for-byte comparisons see exactly what was written.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Dereferences the parse result directly, so every literal passed here must be a well-formed UUID.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

// The layout that golden/pages.json holds.
std::vector<LaunchPage> goldenLayout() {
    // The items cover an application with every optional field set, a folder, a member whose
    // parentID points at that folder, and a hidden item. The second page is empty.
    LaunchItem notes;
    notes.id = uuid("0E4A1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B");
    notes.kind = LaunchItemKind::application;
    notes.displayName = "Notes";
    notes.subtitle = "Applications";
    notes.url = "file:///Applications/Notes.app/";
    notes.bundleIdentifier = "com.example.notes";
    notes.bundleName = "Notes";
    notes.localizedDisplayNames = std::vector<std::string>{"Notes", "备忘录", "メモ"};
    notes.applicationCategory = "public.app-category.productivity";
    notes.version = "4.11";
    notes.customDisplayName = "My Notes";
    notes.sourcePath = "/Applications/Notes.app";
    notes.sortIndex = 0;
    // Fractional seconds check that dates are written and read back exactly.
    notes.addedAt = Date{786520800.0};
    notes.lastOpenedAt = Date{786520800.5};
    notes.openCount = 3;

    LaunchItem folder;
    folder.id = uuid("A1B2C3D4-E5F6-4708-9A0B-C1D2E3F40516");
    folder.kind = LaunchItemKind::folder;
    folder.displayName = "Work";
    folder.url = "tilio://folder/A1B2C3D4-E5F6-4708-9A0B-C1D2E3F40516";
    folder.sortIndex = 1;
    folder.addedAt = Date{786521000.25};

    LaunchItem member;
    member.id = uuid("B2C3D4E5-F607-4819-8A2B-3C4D5E6F7081");
    member.displayName = "Text Edit";
    member.subtitle = "Applications";
    member.url = "file:///Applications/Text%20Edit.app/";
    member.bundleIdentifier = "com.example.textedit";
    member.sourcePath = "/Applications/Text Edit.app";
    member.addedAt = Date{700000000.0};
    member.parentID = folder.id;

    LaunchItem hidden;
    hidden.id = uuid("C3D4E5F6-0718-492A-9B3C-4D5E6F708192");
    // The quote and the tab must be escaped in the JSON.
    hidden.displayName = "Say \"Hi\"\tnow";
    hidden.subtitle = "Applications";
    hidden.url = "file:///Users/me/Applications/Say%20Hi.app/";
    hidden.sourcePath = "/Users/me/Applications/Say Hi.app";
    hidden.isHidden = true;
    hidden.sortIndex = 2;
    // A negative date lies before the reference date.
    hidden.addedAt = Date{-31622400.125};
    hidden.openCount = 12;

    return {LaunchPage{uuid("6F1D2C3B-0A4E-4F5B-9C8D-7E6F5A4B3C2D"), 0, {notes, folder, member, hidden}},
            LaunchPage{uuid("D4E5F607-1829-4A3B-8C4D-5E6F708192A3"), 1, {}}};
}

// Found through __FILE__, so the source tree must be present when the tests run.
const fs::path goldenFile = fs::path(__FILE__).parent_path() / "golden" / "pages.json";

class TilioDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Captures log lines so tests can assert that a failure was logged. TearDown clears the
        // sink so nothing writes into a destroyed fixture.
        Logger::shared().setSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override { Logger::shared().setSink(nullptr); }

    // Its folders are not created here, so the database must create them itself.
    fs::path file() const { return folder.path / "Application Support" / "Tilio" / "pages.json"; }
    std::vector<fs::path> damagedCopies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file().parent_path()))
            if (entry.path().filename().string().starts_with("pages.json.damaged-")) found.push_back(entry.path());
        return found;
    }

    TemporaryFolder folder;
    ManualScheduler scheduler;
    std::vector<std::string> logLines;
};

}  // namespace

TEST_F(TilioDatabaseTest, WritesTheGoldenFileByteForByteAndReadsItBack) {
    TilioDatabase database(file(), &scheduler);
    ASSERT_TRUE(database.savePages(goldenLayout()).ok());
    EXPECT_EQ(readBytes(file()), readBytes(goldenFile));
    EXPECT_EQ(database.loadPages(), goldenLayout());

    std::vector<LaunchPage> loaded;
    // The callback runs only when the scheduler runs, and runUntilIdle drains the queued work.
    database.loadPagesAsync([&](std::vector<LaunchPage> pages) { loaded = std::move(pages); });
    scheduler.runUntilIdle();
    EXPECT_EQ(loaded, goldenLayout());
}

// A layout is written in pieces; however it is cut, the bytes are the ones encode() makes.
TEST_F(TilioDatabaseTest, ALayoutWrittenInPiecesIsByteForByteTheEncodedLayout) {
    for (std::size_t pieceBytes : {std::size_t{1}, std::size_t{700}, std::size_t{1} << 30}) {
        std::string joined;
        std::size_t pieces = 0;
        TilioData::encode(
            goldenLayout(),
            [&](std::string_view piece) {
                joined += piece;
                ++pieces;
                return true;
            },
            JsonDateEncoding::secondsSinceReferenceDate, pieceBytes);
        EXPECT_EQ(joined, readBytes(goldenFile)) << pieceBytes;
        EXPECT_EQ(pieces == 1, pieceBytes > joined.size()) << pieceBytes;
    }

    // A layout of many pages goes to the file in several pieces.
    auto large = goldenLayout();
    // Adds 600 pages reusing page 0's items, with sortIndex 2 upward after the golden 0 and 1, so
    // the file passes 1 MiB.
    for (int n = 0; n < 600; ++n) large.push_back(LaunchPage{Uuid::random(), n + 2, goldenLayout()[0].items});
    TilioDatabase database(file(), &scheduler);
    ASSERT_TRUE(database.savePages(large).ok());
    ASSERT_GT(fs::file_size(file()), 1024u * 1024u);
    // The whole-string encode() serves as the reference for what the streamed save wrote.
    EXPECT_EQ(readBytes(file()), TilioData{large}.encode());
}

// File names are bytes: one that is not UTF-8 keeps them exactly through a save and a load, so the next
// scan's application matches its record, while the file stays UTF-8 JSON text.
TEST_F(TilioDatabaseTest, ApplicationPathsKeepTheirExactBytesThroughSaveAndLoad) {
    // Mixes valid UTF-8, bytes that are not UTF-8, and a literal percent sequence that must stay
    // distinct from the raw byte it spells.
    const std::vector<std::string> paths{
        "/Applications/Notes.app",
        "/Applications/Caf\xC3\xA9.app",
        "/Applications/Caf\xE9.app",
        "/Applications/50%\xFF\xFE \x80 #?.app",
        "/Applications/Caf%E9.app",
        "/Applications/\xED\xA0\x80 surrogate.app",
        "/Applications/\xC3 cut short",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        auto layout = goldenLayout();
        layout[0].items[0].sourcePath = path;
        layout[0].items[0].url = Url::fileUrl(path, true);
        TilioDatabase database(file(), &scheduler);
        ASSERT_TRUE(database.savePages(layout).ok());
        const std::string saved = readBytes(file());
        // The file must remain valid UTF-8 JSON even when the stored path bytes are not.
        EXPECT_TRUE(isValidUtf8(saved));
        EXPECT_TRUE(nlohmann::json::accept(saved));
        EXPECT_EQ(database.loadPages(), layout);
        const LaunchItem& item = layout[0].items[0];
        // A second reader, using ISO 8601 dates through LaunchItem's own toJson and fromJson, must
        // also recover the exact bytes.
        const auto copied = LaunchItem::fromJson(item.toJson(JsonDateEncoding::iso8601), JsonDateEncoding::iso8601);
        ASSERT_TRUE(copied.ok());
        EXPECT_EQ(copied->sourcePath, path) << "the other documents' reader";
    }
}

TEST_F(TilioDatabaseTest, DefaultsToTheUsersApplicationSupportFolder) {
    // UserFolders is process-wide, so the previous home is restored for later tests.
    const fs::path previousHome = UserFolders::current().home();
    UserFolders::setCurrent(folder.path);
    EXPECT_EQ(TilioDatabase().databaseURL(), folder.path / "Library" / "Application Support" / "Tilio" / "pages.json");
    UserFolders::setCurrent(previousHome);
}

TEST_F(TilioDatabaseTest, EmptyLayoutsAndMissingFilesReadAsNoPages) {
    TilioDatabase database(file(), &scheduler);
    // A missing file reads as no pages, and loading does not create it.
    EXPECT_TRUE(database.loadPages().empty());
    EXPECT_FALSE(fs::exists(file()));
    ASSERT_TRUE(database.savePages({}).ok());
    // The exact bytes of an empty layout: two-space indent, " : " between key and value, and a
    // blank line inside the empty array.
    EXPECT_EQ(readBytes(file()), "{\n  \"pages\" : [\n\n  ]\n}");
    EXPECT_TRUE(database.loadPages().empty());
}

TEST_F(TilioDatabaseTest, PagesLoadInStoredOrderAndUnknownKeysAreDroppedOnTheNextSave) {
    auto layout = goldenLayout();
    // After the swap the stored order disagrees with sortIndex, and the expected result shows that
    // loading keeps file order instead of sorting.
    std::swap(layout[0], layout[1]);
    nlohmann::json document = TilioData{layout}.toJson(JsonDateEncoding::secondsSinceReferenceDate);
    // After the swap, pages[1] is the page that has items.
    document["pages"][1]["items"][0]["futureKey"] = "x";
    document["pages"][1]["extra"] = 1;
    writeBytes(file(), document.dump());

    TilioDatabase database(file(), &scheduler);
    auto loaded = database.loadPages();
    EXPECT_EQ(loaded, layout);
    ASSERT_TRUE(database.savePages(loaded).ok());
    std::string saved = readBytes(file());
    EXPECT_EQ(saved.find("futureKey"), std::string::npos);
    EXPECT_EQ(saved.find("extra"), std::string::npos);
    // Unknown keys are not treated as damage.
    EXPECT_TRUE(damagedCopies().empty());
}

// Each case breaks one thing in an otherwise valid file. The whole layout reads
// as empty, and the next save keeps the file aside instead of destroying it.
TEST_F(TilioDatabaseTest, UndecodableFilesReadAsEmptyAndAreKeptAsideBeforeTheNextSave) {
    // The valid baseline; each mutating case edits its own copy.
    const nlohmann::json valid = TilioData{goldenLayout()}.toJson(JsonDateEncoding::secondsSinceReferenceDate);
    using Mutation = std::function<void(nlohmann::json&)>;
    auto item = [](nlohmann::json& d) -> nlohmann::json& { return d["pages"][0]["items"][0]; };
    struct Case {
        const char* name;
        std::string text;  // used when not empty
        Mutation mutate;
    } cases[] = {
        {"not JSON", "{\"pages\": [", {}},
        {"an array", "[]", {}},
        {"an empty object", "{}", {}},
        {"text, not UTF-8", "{\"pages\": [], \"x\": \"\xff\"}", {}},
        {"pages null", "", [](auto& d) { d["pages"] = nullptr; }},
        {"pages not an array", "", [](auto& d) { d["pages"] = nlohmann::json::object(); }},
        {"page without items", "", [](auto& d) { d["pages"][1].erase("items"); }},
        {"page sortIndex fractional", "", [](auto& d) { d["pages"][1]["sortIndex"] = 1.5; }},
        {"page id malformed", "", [](auto& d) { d["pages"][1]["id"] = "D4E5F607-1829-4A3B-8C4D"; }},
        {"item without openCount", "", [&](auto& d) { item(d).erase("openCount"); }},
        {"item openCount null", "", [&](auto& d) { item(d)["openCount"] = nullptr; }},
        {"item openCount text", "", [&](auto& d) { item(d)["openCount"] = "3"; }},
        {"item sortIndex fractional", "", [&](auto& d) { item(d)["sortIndex"] = 0.5; }},
        {"item kind unknown", "", [&](auto& d) { item(d)["kind"] = "widget"; }},
        {"item kind in capitals", "", [&](auto& d) { item(d)["kind"] = "Application"; }},
        {"item id not a UUID", "", [&](auto& d) { item(d)["id"] = "0E4A1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2G"; }},
        {"item parentID not a UUID", "", [&](auto& d) { d["pages"][0]["items"][2]["parentID"] = 7; }},
        {"item url not a URL", "", [&](auto& d) { item(d)["url"] = "file:///Applications/Notes app/"; }},
        {"item url empty", "", [&](auto& d) { item(d)["url"] = ""; }},
        {"item addedAt as text", "", [&](auto& d) { item(d)["addedAt"] = "2025-01-01T00:00:00Z"; }},
        {"item lastOpenedAt as text", "", [&](auto& d) { item(d)["lastOpenedAt"] = "yesterday"; }},
        {"item isHidden as number", "", [&](auto& d) { item(d)["isHidden"] = 0; }},
        {"item name list with a number", "", [&](auto& d) { item(d)["localizedDisplayNames"][1] = 2; }},
        {"item displayName missing", "", [&](auto& d) { item(d).erase("displayName"); }},
        {"item not an object", "", [&](auto& d) { item(d) = "Notes"; }},
    };
    TilioDatabase database(file(), &scheduler);
    const std::vector<LaunchPage> replacement{LaunchPage{Uuid::random(), 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Either the literal text or the mutated document dumped with a two-space indent.
        std::string bytes = c.text;
        if (c.mutate) {
            nlohmann::json document = valid;
            c.mutate(document);
            bytes = document.dump(2);
        }
        // Removing the whole folder drops the previous case's damaged copy, so exactly one copy is
        // expected below.
        fs::remove_all(file().parent_path());
        writeBytes(file(), bytes);
        logLines.clear();

        EXPECT_TRUE(database.loadPages().empty());
        // Starts non-empty so that a callback that never ran would fail the check.
        std::vector<LaunchPage> loaded{LaunchPage{}};
        database.loadPagesAsync([&](std::vector<LaunchPage> pages) { loaded = std::move(pages); });
        scheduler.runUntilIdle();
        EXPECT_TRUE(loaded.empty());

        // Saving over a damaged file must succeed, keep one copy holding the original bytes, and
        // log something.
        ASSERT_TRUE(database.savePages(replacement).ok());
        EXPECT_EQ(database.loadPages(), replacement);
        auto copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readBytes(copies[0]), bytes);
        EXPECT_NE(logLines.size(), 0u);
    }
}

TEST_F(TilioDatabaseTest, DamagedFileIsKeptAsideEvenWithoutAnEarlierLoadAndNamesNeverCollide) {
    // The manual clock makes the damaged copy's name predictable.
    ManualClock clock;
    TilioDatabase database(file(), &scheduler, &clock);
    // The clock is not advanced between rounds, so the second copy must get a different name from
    // the first.
    for (int round = 0; round < 2; ++round) {
        writeBytes(file(), "garbage " + std::to_string(round));
        // No loadPages comes first: the save itself detects the damage.
        ASSERT_TRUE(database.savePages(goldenLayout()).ok());
    }
    auto copies = damagedCopies();
    // After sorting, the first round's copy has the bare timestamp name.
    std::sort(copies.begin(), copies.end());
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].filename(), "pages.json.damaged-20270115T080000Z");
    EXPECT_EQ(readBytes(copies[0]), "garbage 0");
    EXPECT_EQ(readBytes(copies[1]), "garbage 1");

    // A valid file written by someone else, and an empty file, are simply replaced.
    writeBytes(file(), TilioData{{}}.encode());
    ASSERT_TRUE(database.savePages(goldenLayout()).ok());
    writeBytes(file(), "");
    ASSERT_TRUE(database.savePages(goldenLayout()).ok());
    EXPECT_EQ(damagedCopies().size(), 2u);
}

TEST_F(TilioDatabaseTest, FailedSaveLeavesThePreviousFileAndIsReportedToTheCallerAndTheLog) {
    TilioDatabase database(file(), &scheduler);
    // A plain file where the folder should be.
    writeBytes(folder.path / "Application Support" / "placeholder", "");
    writeBytes(file().parent_path(), "not a folder");
    Status status = database.savePages(goldenLayout());
    EXPECT_FALSE(status.ok());
    // The blocking file is left untouched.
    EXPECT_EQ(readBytes(file().parent_path()), "not a folder");
    ASSERT_FALSE(logLines.empty());
    EXPECT_NE(logLines.back().find("Saving the layout failed"), std::string::npos);

    Status asyncStatus;
    database.savePagesAsync(goldenLayout(), [&](Status s) { asyncStatus = s; });
    scheduler.runUntilIdle();
    EXPECT_FALSE(asyncStatus.ok());
}

TEST_F(TilioDatabaseTest, AnOlderBackgroundSnapshotNeverReplacesANewerSave) {
    TilioDatabase store(file(), &scheduler);
    // Points at the same file through a different spelling of its path.
    TilioDatabase pane(folder.path / "Application Support" / "." / "Tilio" / "pages.json", &scheduler);
    auto older = goldenLayout();
    auto newer = goldenLayout();
    newer[0].items[0].openCount = 4;

    // Holding background work queues the older snapshot so that a newer synchronous save lands
    // first. Once released, the older save must report success without overwriting the newer file.
    scheduler.holdBackgroundWork(true);
    bool olderDone = false;
    Status olderStatus = Status::failure("not run");
    store.savePagesAsync(older, [&](Status s) {
        olderDone = true;
        olderStatus = s;
    });
    ASSERT_TRUE(pane.savePages(newer).ok());
    scheduler.holdBackgroundWork(false);
    scheduler.runUntilIdle();
    EXPECT_TRUE(olderDone);
    EXPECT_TRUE(olderStatus.ok());
    EXPECT_EQ(store.loadPages(), newer);

    // Background saves in order: the later snapshot is the one kept, however they finish.
    scheduler.holdBackgroundWork(true);
    // Three saves from two objects are queued and then run one at a time; the last one queued,
    // newest, must be what remains.
    store.savePagesAsync(older);
    store.savePagesAsync(newer);
    auto newest = newer;
    newest[0].items[0].openCount = 5;
    pane.savePagesAsync(newest);
    ASSERT_TRUE(scheduler.runOneBackgroundTask());
    ASSERT_TRUE(scheduler.runOneBackgroundTask());
    ASSERT_TRUE(scheduler.runOneBackgroundTask());
    scheduler.holdBackgroundWork(false);
    scheduler.runUntilIdle();
    EXPECT_EQ(store.loadPages(), newest);
}

// A save killed at any moment leaves the old file or the new one, whole.
TEST_F(TilioDatabaseTest, KillingTheWriterMidSaveLeavesAWholeFile) {
    // The two versions have 4000 and 4500 items, so their files differ in size and each save takes
    // measurable time.
    std::vector<LaunchPage> versions[2];
    for (int v = 0; v < 2; ++v) {
        LaunchPage page{Uuid::random(), v, {}};
        for (int i = 0; i < 4000 + v * 500; ++i) {
            LaunchItem item = goldenLayout()[0].items[0];
            item.id = Uuid::random();
            item.sortIndex = i;
            page.items.push_back(item);
        }
        versions[v].push_back(page);
    }
    TilioDatabase database(file(), &scheduler);
    ASSERT_TRUE(database.savePages(versions[0]).ok());

    // Passing an error_code tolerates a temporary file vanishing while its size is read.
    auto tempFileGrown = [&](std::uintmax_t atLeast) {
        for (const auto& entry : fs::directory_iterator(file().parent_path())) {
            std::error_code ec;
            if (entry.path().filename().string().starts_with(".pages.json.tmp-") &&
                fs::file_size(entry.path(), ec) >= atLeast && !ec)
                return true;
        }
        return false;
    };
    // Where to kill: right after the save starts (encoding), as soon as the temporary
    // file exists, once it holds half the bytes.
    const std::uintmax_t half = readBytes(file()).size() / 2;
    const std::function<bool()> killPoints[] = {
        [] { return true; }, [&] { return tempFileGrown(0); }, [&] { return tempFileGrown(half); }};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int signal[2];
        ASSERT_EQ(::pipe(signal), 0);
        // The child saves endlessly, writing one byte to the pipe before each save so the parent
        // knows saving has begun.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(signal[0]);
            for (int i = 0;; ++i) {
                char byte = 'w';
                if (::write(signal[1], &byte, 1) != 1) ::_exit(2);
                // Alternates versions: in round 0 the first save writes versions[1], the next
                // versions[0], and so on.
                database.savePages(versions[(round + i + 1) % 2]);
            }
        }
        ::close(signal[1]);
        pollfd ready{signal[0], POLLIN, 0};
        char byte = 0;
        // Waits up to 20 seconds for the first start byte.
        const bool started = ::poll(&ready, 1, 20'000) == 1 && ::read(signal[0], &byte, 1) == 1;
        if (!started) ::kill(child, SIGKILL);
        ASSERT_TRUE(started) << "the saving child never started";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Busy-waits until this round's kill point is reached or 20 seconds pass.
        while (!killPoints[round % 3]() && std::chrono::steady_clock::now() < deadline) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(signal[0]);
        // Confirms the child died from the kill and did not exit on its own.
        EXPECT_TRUE(WIFSIGNALED(status));

        // Whatever was on disk must decode completely and equal one of the two versions.
        auto loaded = TilioData::decode(readBytes(file()));
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        EXPECT_TRUE(loaded->pages == versions[0] || loaded->pages == versions[1]);
        // Removes leftover temporary files so that the next round's kill points cannot match a
        // stale one.
        for (const auto& entry : fs::directory_iterator(file().parent_path()))
            if (entry.path().filename().string().starts_with(".pages.json.tmp-")) fs::remove(entry.path());
    }
    // Killed saves never produce damaged copies.
    EXPECT_TRUE(damagedCopies().empty());
}

// A writer killed mid-save leaves its temporary file; the next successful save
// removes such leftovers, and nothing else.
TEST_F(TilioDatabaseTest, ASuccessfulSaveRemovesTemporaryFilesThatKilledWritersLeft) {
    ManualClock clock;
    TilioDatabase database(file(), &scheduler, &clock);
    const fs::path tilio = file().parent_path();
    // Removable names are ".pages.json.tmp-" plus six letters or digits and old enough. The
    // 30-second file, names with five or seven characters or a hyphen, no leading dot, or another
    // base name all stay.
    struct Case {
        const char* name;
        int ageSeconds;
        bool removed;
    } cases[] = {
        {".pages.json.tmp-a1B2c3", 120, true},
        {".pages.json.tmp-ZZZZZZ", 61 * 60 * 24, true},
        {".pages.json.tmp-fresh0", 30, false},
        {".pages.json.tmp-a1B2c", 120, false},
        {".pages.json.tmp-a1B2c3d", 120, false},
        {".pages.json.tmp-a1B2-3", 120, false},
        {"pages.json.tmp-a1B2c3", 120, false},
        {".other.json.tmp-a1B2c3", 120, false},
    };
    // Sets both times relative to the manual clock. AT_SYMLINK_NOFOLLOW changes a link's own time
    // and not its target's.
    auto setAge = [&](const fs::path& path, int seconds) {
        const auto when = std::chrono::system_clock::to_time_t(clock.wallNow()) - seconds;
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    for (const auto& c : cases) {
        writeBytes(tilio / c.name, "partial");
        setAge(tilio / c.name, c.ageSeconds);
    }
    // Only regular files: an old folder and an old link of the right name stay.
    fs::create_directories(tilio / ".pages.json.tmp-folder");
    setAge(tilio / ".pages.json.tmp-folder", 120);
    writeBytes(folder.path / "elsewhere", "not ours");
    fs::create_symlink(folder.path / "elsewhere", tilio / ".pages.json.tmp-link00");
    setAge(tilio / ".pages.json.tmp-link00", 120);

    // A save that fails (a folder stands where the file goes) removes nothing.
    fs::create_directories(file());
    EXPECT_FALSE(database.savePages(goldenLayout()).ok());
    EXPECT_TRUE(fs::exists(tilio / cases[0].name));
    // The folder is empty, so fs::remove deletes it.
    fs::remove(file());

    ASSERT_TRUE(database.savePages(goldenLayout()).ok());
    for (const auto& c : cases) EXPECT_EQ(fs::exists(tilio / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(tilio / ".pages.json.tmp-folder"));
    EXPECT_TRUE(fs::is_symlink(tilio / ".pages.json.tmp-link00"));
    // The symlink's target is untouched.
    EXPECT_EQ(readBytes(folder.path / "elsewhere"), "not ours");
    EXPECT_EQ(database.loadPages(), goldenLayout());
}

// A layout larger than a load accepts is never written: the next start would
// read it as damaged and begin again from a first-run layout.
TEST_F(TilioDatabaseTest, ALayoutTooLargeToReadBackIsNotSavedAndThePreviousFileStays) {
    TilioDatabase database(file(), &scheduler);
    ASSERT_TRUE(database.savePages(goldenLayout()).ok());
    const auto before = readBytes(file());

    auto huge = goldenLayout();
    // Each of the four items gets a name of maxFileBytes / 4 characters, pushing the encoding past
    // the limit, as checked next.
    for (auto& item : huge.front().items) item.displayName = std::string(TilioDatabase::maxFileBytes / 4, 'x');
    ASSERT_GT(TilioData{huge}.encode().size(), TilioDatabase::maxFileBytes);
    logLines.clear();
    EXPECT_FALSE(database.savePages(huge).ok());
    EXPECT_EQ(readBytes(file()), before);
    EXPECT_EQ(database.loadPages(), goldenLayout());
    ASSERT_FALSE(logLines.empty());
    EXPECT_NE(logLines.back().find("previous file is kept"), std::string::npos) << logLines.back();

    // The optional tells a callback that never ran apart from one that reported failure.
    std::optional<Status> saved;
    database.savePagesAsync(huge, [&](Status status) { saved = status; });
    scheduler.runUntilIdle();
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->ok());
    EXPECT_EQ(readBytes(file()), before);
}
