/*
 * Checks HomeTrash, which moves an item into the files folder of a trash under a home and writes a
 * matching info/<name>.trashinfo record. The record holds the percent-encoded original path and
 * the deletion date. The fixture makes a home inside a fresh UninstallFixtureFolder, plus a
 * ManualClock set to a fixed wall time. trash() builds a new HomeTrash for that home on each call,
 * using the fixture's clock unless the options name one. The tests cover name choice and
 * shortening, concurrent moves, cancellation, copying across file systems, the owner of what it
 * creates, links in the way and where the trash is placed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Platform/Files/HomeTrash.hpp"
#include "fixtures/UninstallFixtureFolder.hpp"

using namespace tilio;
using tilio::fixtures::UninstallFixtureFolder;
namespace fs = std::filesystem;

namespace {

// Reads a whole file; a file that cannot be opened gives an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the permission bits of the path itself, not of a link's target. A failed lstat leaves
// the zeroed struct, so the result is 0.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class HomeTrashTest : public ::testing::Test {
protected:
    UninstallFixtureFolder root;
    fs::path home = root / "home";
    // A fixed wall time makes the DeletionDate in each record known in advance.
    ManualClock clock{0, Clock::WallTime(std::chrono::seconds(1'700'000'000))};

    // Only home exists at the start; the trash folders are made by moveToTrash or ensureFolders.
    void SetUp() override { UninstallFixtureFolder::makeFolder(home); }
    HomeTrash trash(HomeTrash::Options options = {}) {
        if (!options.clock) options.clock = &clock;
        return HomeTrash(home, ".local/share/Trash", options);
    }
};

TEST_F(HomeTrashTest, MovesAnItemAndRecordsWhereItCameFrom) {
    // The space and the percent sign must appear in the record as %20 and %25.
    auto app = root / "Applications/Tool Kit%.app";
    UninstallFixtureFolder::writeFile(app / "Contents/Info.plist");

    auto moved = trash().moveToTrash(app);

    ASSERT_TRUE(moved) << moved.error().message;
    auto trashFolder = home / ".local/share/Trash";
    EXPECT_EQ(*moved, trashFolder / "files/Tool Kit%.app");
    EXPECT_TRUE(fs::exists(*moved / "Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(app));
    auto info = readText(trashFolder / "info/Tool Kit%.app.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + HomeTrash::percentEncodedPath(app.string()) + "\nDeletionDate=", 0), 0u)
        << info;
    EXPECT_NE(info.find("/Tool%20Kit%25.app\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("DeletionDate=2023-11-1"), info.find("DeletionDate="));  // local date of the clock's time
    // The empty name checks the trash folder itself. It and its files and info folders must all be
    // mode 0700.
    for (const char* folder : {"", "files", "info"}) EXPECT_EQ(modeOf(trashFolder / folder), 0700u) << folder;
}

TEST_F(HomeTrashTest, TakesTheFirstFreeNameAndNeverOverwrites) {
    // An earlier Tool.app with its record, and an orphaned Tool 2.app without one.
    auto t = trash();
    ASSERT_TRUE(t.ensureFolders());
    UninstallFixtureFolder::writeFile(t.filesFolder() / "Tool.app/old");
    UninstallFixtureFolder::writeFile(t.infoFolder() / "Tool.app.trashinfo", "[Trash Info]\n");
    UninstallFixtureFolder::writeFile(t.filesFolder() / "Tool 2.app/orphan");
    UninstallFixtureFolder::writeFile(root / "Applications/Tool.app/new");

    // Tool.app is taken along with its record, and Tool 2.app is taken by a folder that has none.
    // A name taken in files alone still counts, so the move lands at Tool 3.app and no record is
    // written for the orphan.
    auto moved = t.moveToTrash(root / "Applications/Tool.app");

    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(moved->filename(), "Tool 3.app");
    EXPECT_TRUE(fs::exists(t.filesFolder() / "Tool.app/old"));
    EXPECT_TRUE(fs::exists(t.filesFolder() / "Tool 2.app/orphan"));
    EXPECT_FALSE(fs::exists(t.infoFolder() / "Tool 2.app.trashinfo"));
    EXPECT_TRUE(fs::exists(t.infoFolder() / "Tool 3.app.trashinfo"));
}

// Attempt 1 keeps the name. Later attempts put a space and the number before the last extension,
// so archive.tar.gz becomes archive.tar 2.gz. A name that starts with a dot counts as having no
// extension.
TEST(HomeTrashNames, FollowTheNumberedPattern) {
    struct Case {
        const char* name;
        int attempt;
        const char* expected;
    } cases[] = {
        {"Tool.app", 1, "Tool.app"},       {"Tool.app", 2, "Tool 2.app"},  {"Tool.app", 12, "Tool 12.app"},
        {"Name", 2, "Name 2"},             {".hidden", 3, ".hidden 3"},   {"archive.tar.gz", 2, "archive.tar 2.gz"},
        {"My Tool.app", 2, "My Tool 2.app"},
    };
    for (const auto& c : cases) EXPECT_EQ(HomeTrash::candidateName(c.name, c.attempt), c.expected) << c.name;
}

// A bundle name of 246 bytes or more leaves no room for ".trashinfo": the
// name in the Trash is shortened, the record keeps the whole original path.
TEST_F(HomeTrashTest, LongNamesAreShortenedInTheTrashButRecordedInFull) {
    const std::string accented = "\xC3\xA9";  // two bytes
    struct Case {
        const char* shape;
        std::string name;
    };
    // A name may use 255 - 10 = 245 bytes before .trashinfo, so every case needs cutting: 242 + 4
    // = 246 bytes, 251 + 4 = 255, and 2 + 1 + 248 + 4 = 255 with two-byte letters. The last case
    // is 247 bytes sharing its first 242 with the first case, and the two cut names must still
    // differ.
    const std::vector<Case> cases = {
        {"246 bytes", std::string(242, 'a') + ".app"},
        {"the longest name", std::string(251, 'b') + ".app"},
        {"two-byte letters", accented + std::string(1, 'c') + [&] {
             std::string letters;
             for (int i = 0; i < 124; ++i) letters += accented;
             return letters;
         }() + ".app"},
        {"alike at the start", std::string(242, 'a') + "x.app"},
    };
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        ASSERT_LE(c.name.size(), 255u);
        const auto app = root / "Applications" / c.name;
        UninstallFixtureFolder::writeFile(app / "Contents/Info.plist");
        auto moved = trash().moveToTrash(app);
        ASSERT_TRUE(moved) << moved.error().message;
        const std::string inTrash = moved->filename().string();
        // Each name keeps its first ten bytes and its .app extension, and leaves room for
        // .trashinfo within 255 bytes.
        EXPECT_LE(inTrash.size() + std::string(".trashinfo").size(), 255u);
        EXPECT_TRUE(inTrash.ends_with(".app")) << inTrash;
        EXPECT_EQ(inTrash.substr(0, 10), c.name.substr(0, 10));
        EXPECT_TRUE(names.insert(inTrash).second) << "names differ";
        EXPECT_TRUE(fs::exists(*moved / "Contents/Info.plist"));
        // The record is named after the shortened name, but its Path holds the full original path.
        const auto info = readText(home / ".local/share/Trash/info" / (inTrash + ".trashinfo"));
        EXPECT_NE(info.find("Path=" + HomeTrash::percentEncodedPath(app.string()) + "\n"), std::string::npos);
    }
    // A cut never splits a character: every name is still valid UTF-8.
    for (const auto& name : names) {
        // The only multi-byte letter is é, the bytes C3 A9. A cut that split one would leave a
        // 0xC3 lead without its continuation byte, and the two counts would differ.
        std::size_t continuation = 0;
        for (unsigned char byte : name) continuation += (byte & 0xC0) == 0x80;
        std::size_t leads = 0;
        for (unsigned char byte : name) leads += byte == 0xC3;
        EXPECT_EQ(continuation, leads) << name;
    }
    // Further attempts keep the number before the extension.
    const auto second = HomeTrash::candidateName(cases[0].name, 2);
    EXPECT_TRUE(second.ends_with(" 2.app")) << second;
    EXPECT_LE(second.size(), HomeTrash::maxTrashNameBytes);
}

// Each of 20 rounds has two threads share one HomeTrash and move two different Tool.app folders,
// released together by the barrier. Both must land under their own name with a record naming their
// own source, giving 40 distinct destinations in all.
TEST_F(HomeTrashTest, ConcurrentMovesOfSameNamedItemsBothSurvive) {
    constexpr int rounds = 20;
    auto t = trash();
    std::set<fs::path> destinations;
    for (int round = 0; round < rounds; ++round) {
        auto first = root / ("a" + std::to_string(round)) / "Tool.app";
        auto second = root / ("b" + std::to_string(round)) / "Tool.app";
        UninstallFixtureFolder::writeFile(first / "which", "first");
        UninstallFixtureFolder::writeFile(second / "which", "second");
        std::barrier start(2);
        // Each slot starts out holding an error and is overwritten by the result of its move.
        Result<fs::path, HomeTrash::MoveError> results[2] = {HomeTrash::MoveError{}, HomeTrash::MoveError{}};
        std::thread other([&] {
            start.arrive_and_wait();
            results[1] = t.moveToTrash(second);
        });
        start.arrive_and_wait();
        results[0] = t.moveToTrash(first);
        other.join();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(results[i]) << results[i].error().message;
            // The which file shows whose folder arrived where, so two moves can neither swap nor
            // merge their contents.
            EXPECT_EQ(readText(*results[i] / "which"), i == 0 ? "first" : "second");
            auto info = readText(t.infoFolder() / (results[i]->filename().string() + ".trashinfo"));
            EXPECT_NE(info.find((i == 0 ? first : second).string()), std::string::npos);
            destinations.insert(*results[i]);
        }
    }
    EXPECT_EQ(destinations.size(), 2u * rounds);
}

TEST_F(HomeTrashTest, AStoppedMoveLeavesTheItemAndNoRecord) {
    auto app = root / "Applications/Tool.app";
    UninstallFixtureFolder::writeFile(app / "Contents/Info.plist");
    std::stop_source stop;
    // The stop is requested before the call. The move must report cancelled(), the item must stay
    // where it was, and no record may be written.
    stop.request_stop();

    auto moved = trash().moveToTrash(app, stop.get_token());

    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().cancelled());
    EXPECT_TRUE(fs::exists(app / "Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(home / ".local/share/Trash/info/Tool.app.trashinfo"));
}

TEST_F(HomeTrashTest, MovesAcrossFileSystemsByCopyingThenDeleting) {
    struct stat shm {}, tmp {};
    // A different st_dev for /dev/shm means a rename cannot cross to it; without a second file
    // system the test is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    UninstallFixtureFolder other("/dev/shm");
    auto app = other / "Tool.app";
    UninstallFixtureFolder::writeFile(app / "Contents/MacOS/Tool", "#!/bin/sh\n");
    fs::permissions(app / "Contents/MacOS/Tool", fs::perms(0755));
    UninstallFixtureFolder::writeFileOfSize(app / "Contents/Resources/big.bin", 3 << 20);
    // The executable mode, a 3 << 20 = 3,145,728-byte file and a relative link must all arrive
    // unchanged, and the source must be gone.
    UninstallFixtureFolder::makeLink(app / "Contents/Current", "MacOS");

    auto moved = trash().moveToTrash(app);

    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_FALSE(fs::exists(app));
    EXPECT_EQ(readText(*moved / "Contents/MacOS/Tool"), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(*moved / "Contents/MacOS/Tool"), 0755u);
    EXPECT_EQ(fs::file_size(*moved / "Contents/Resources/big.bin"), 3u << 20);
    EXPECT_TRUE(fs::is_symlink(*moved / "Contents/Current"));
    EXPECT_EQ(fs::read_symlink(*moved / "Contents/Current"), "MacOS");
}

TEST_F(HomeTrashTest, MakesItsFoldersForTheGivenOwner) {
    // As root the test picks the ids 4321 and 4322, so a chown to them is visible. Otherwise it
    // can only use its own ids.
    const uid_t uid = ::geteuid() == 0 ? 4321 : ::geteuid();
    const gid_t gid = ::geteuid() == 0 ? 4322 : ::getegid();
    auto t = trash({.owner = HomeTrash::Owner{uid, gid}});
    UninstallFixtureFolder::writeFile(root / "Applications/Tool.app/file");

    auto moved = t.moveToTrash(root / "Applications/Tool.app");

    ASSERT_TRUE(moved) << moved.error().message;
    // The .local and .local/share folders the move creates, the trash folders and the record all
    // take the given owner.
    for (auto path : {home / ".local", home / ".local/share", t.folder(), t.filesFolder(), t.infoFolder(),
                      t.infoFolder() / "Tool.app.trashinfo"}) {
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, uid) << path;
        EXPECT_EQ(info.st_gid, gid) << path;
    }
    EXPECT_EQ(modeOf(t.folder()), 0700u);
}

TEST_F(HomeTrashTest, RefusesATrashFolderReachedThroughALink) {
    // A link planted at ~/.local/share must not send the item (or a record) elsewhere.
    UninstallFixtureFolder::makeFolder(root / "elsewhere");
    UninstallFixtureFolder::makeFolder(home / ".local");
    // With .local/share a link, the move fails and the item stays. Nothing, not even a record,
    // appears where the link points.
    UninstallFixtureFolder::makeLink(home / ".local/share", root / "elsewhere");
    UninstallFixtureFolder::writeFile(root / "Applications/Tool.app/file");

    auto moved = trash().moveToTrash(root / "Applications/Tool.app");

    ASSERT_FALSE(moved);
    EXPECT_TRUE(fs::exists(root / "Applications/Tool.app/file"));
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

TEST_F(HomeTrashTest, MovesAnEntryOfAnOpenFolderAndALinkAsItself) {
    UninstallFixtureFolder::writeFile(root / "target/file");
    UninstallFixtureFolder::makeLink(root / "Applications/Linked.app", root / "target");
    // The folder is opened with O_PATH. moveToTrashAt takes an entry name inside it plus the path
    // to record.
    FileDescriptor parent(::open((root / "Applications").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

    auto moved = trash().moveToTrashAt(parent.get(), "Linked.app", root / "Applications/Linked.app");

    ASSERT_TRUE(moved) << moved.error().message;
    // Linked.app moves as a link, so its target's file stays. A missing entry gives an error.
    EXPECT_TRUE(fs::is_symlink(*moved));
    EXPECT_TRUE(fs::exists(root / "target/file"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Applications/Linked.app")));
    EXPECT_FALSE(trash().moveToTrashAt(parent.get(), "Missing.app", root / "Applications/Missing.app"));
}

TEST(HomeTrashLocation, FollowsTheDataHomeOnlyInsideTheHome) {
    // XDG_DATA_HOME is saved and put back after the loop so later tests see it unchanged; EXPECT
    // failures do not stop the loop before that point.
    const char* saved = std::getenv("XDG_DATA_HOME");
    std::string savedValue = saved ? saved : "";
    struct Case {
        const char* dataHome;
        const char* expected;
    } cases[] = {
        {nullptr, "/home/u/.local/share/Trash"},
        {"/home/u/data", "/home/u/data/Trash"},
        {"/elsewhere/data", "/home/u/.local/share/Trash"},
        {"/home/u/../v/data", "/home/u/.local/share/Trash"},
        {"relative/data", "/home/u/.local/share/Trash"},
    };
    // The data home is followed only when it is absolute and inside the home. An outside path, a
    // path with .. and a relative path all fall back to .local/share under the home.
    for (const auto& c : cases) {
        if (c.dataHome)
            ::setenv("XDG_DATA_HOME", c.dataHome, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(HomeTrash::forHome("/home/u").folder(), c.expected) << (c.dataHome ? c.dataHome : "unset");
    }
    if (saved)
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
