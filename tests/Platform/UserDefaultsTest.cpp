/*
 * Tests UserDefaults against a property-list file in a fresh temporary folder. Registered values
 * act as fallbacks under stored ones, and typed readers return nothing for a value of another
 * type. Each change is written to disk before its one change notification, and a file that cannot
 * be read is moved aside once and never overwritten. The fixture installs its own
 * NotificationCenter as the default and a Logger sink that collects lines under a mutex, undoing
 * both in TearDown, so notifications and logged errors from writer threads can be checked. Later
 * tests cover write failures, concurrent writers and how standard() picks its instance.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Text/PropertyList.hpp"
#include "Platform/UserDefaults.hpp"

using namespace tilio;

namespace {

// Reads the file in binary so damaged bytes compare exactly as they were written.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place and returns null on failure, so each test gets a
        // new folder of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "tilio-defaults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The settings file sits one folder down, which the tests below rely on UserDefaults or
        // writeFile to create.
        file = folder / "Preferences" / "com.brenvik.Tilio.plist";
        NotificationCenter::setDefaultCenter(&center);
        // The sink may be called from whichever thread writes, so it and loggedUnderDefaults share
        // logMutex.
        Logger::shared().setSink([this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });
    }
    void TearDown() override {
        // The sink captures this and the default center points at a member, so both are cleared
        // before the fixture is destroyed.
        Logger::shared().setSink(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        std::filesystem::remove_all(folder);
    }

    void writeFile(const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Moved-aside copies are matched by their name prefix alone, since the tests do not fix what
    // follows "damaged-".
    std::vector<std::filesystem::path> damagedCopies() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with("com.brenvik.Tilio.plist.damaged-"))
                found.push_back(entry.path());
        return found;
    }
    // A defaults error is recognised by the " Defaults error " marker inside a logged line.
    bool loggedUnderDefaults() {
        std::lock_guard lock(logMutex);
        for (const auto& line : logLines)
            if (line.find(" Defaults error ") != std::string::npos) return true;
        return false;
    }

    std::filesystem::path folder;
    std::filesystem::path file;
    NotificationCenter center;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

}  // namespace

TEST_F(UserDefaultsTest, StoredValuesWinOverRegisteredOnesAndReadersKeepToTheirType) {
    UserDefaults defaults(file);
    defaults.registerDefaults({{"Tilio.f4HotKey.enabled", true},
                               {"Tilio.hotCorner", "none"},
                               {"Tilio.backgroundWallpaperBlur", 24}});
    defaults.set("Tilio.f4HotKey.enabled", false);
    defaults.set("Tilio.hotCorner", "topLeft");
    defaults.set("Tilio.count", 1);
    defaults.set("Tilio.blob", PlistData{1, 2});

    EXPECT_EQ(defaults.boolValue("Tilio.f4HotKey.enabled"), false);
    EXPECT_EQ(defaults.string("Tilio.hotCorner"), "topLeft");
    EXPECT_EQ(defaults.number("Tilio.backgroundWallpaperBlur"), 24.0);  // integers read as numbers
    EXPECT_EQ(defaults.data("Tilio.blob"), (PlistData{1, 2}));

    // Each entry pairs a key with a reader of the wrong type for its stored or registered value,
    // and every such reader must come back empty; a key never set must be empty even for object.
    struct WrongType {
        const char* key;
        bool (*absent)(const UserDefaults&, const char*);
    };
    for (auto [key, absent] : {
             WrongType{"Tilio.count", [](const UserDefaults& d, const char* k) { return !d.boolValue(k); }},
             WrongType{"Tilio.hotCorner", [](const UserDefaults& d, const char* k) { return !d.integer(k); }},
             WrongType{"Tilio.hotCorner", [](const UserDefaults& d, const char* k) { return !d.number(k); }},
             WrongType{"Tilio.f4HotKey.enabled", [](const UserDefaults& d, const char* k) { return !d.string(k); }},
             WrongType{"Tilio.backgroundWallpaperBlur",
                       [](const UserDefaults& d, const char* k) { return !d.data(k); }},
             WrongType{"Tilio.never", [](const UserDefaults& d, const char* k) { return !d.object(k); }},
         }) {
        EXPECT_TRUE(absent(defaults, key)) << key;
    }
    EXPECT_TRUE(defaults.boolForKey("Tilio.count", true));  // an integer 1 is not a Boolean

    defaults.remove("Tilio.f4HotKey.enabled");
    EXPECT_EQ(defaults.boolValue("Tilio.f4HotKey.enabled"), true);  // the registered value shows again
    // Storing an empty PlistValue acts as a removal, so the registered string shows again.
    defaults.set("Tilio.hotCorner", PlistValue());
    EXPECT_EQ(defaults.string("Tilio.hotCorner"), "none");

    // Only stored values reach the file, and a new instance reads them back.
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.persistentValues(), defaults.persistentValues());
    EXPECT_EQ(reloaded.integer("Tilio.count"), 1);
    // The reloaded instance has no registrations, so the registered blur value reads as absent.
    EXPECT_FALSE(reloaded.object("Tilio.backgroundWallpaperBlur"));
}

TEST_F(UserDefaultsTest, EveryChangeIsWrittenBeforeItsSingleNotification) {
    UserDefaults defaults(file);
    std::vector<std::string> seenOnDisk;
    // The observer reads the file when the notification arrives; a notification sent before the
    // write would see the previous value.
    auto token = center.addObserver(UserDefaults::didChangeNotification, &defaults, [&](const Notification& n) {
        EXPECT_EQ(n.object, &defaults);
        auto onDisk = PropertyList::readFile(file);
        ASSERT_TRUE(onDisk.ok());
        // "<absent>" stands for a key missing from the file, so the removal's notification is
        // checked as well.
        seenOnDisk.push_back(onDisk->stringFor("Tilio.launchSort").value_or("<absent>"));
    });
    defaults.set("Tilio.launchSort", "recent");
    defaults.set("Tilio.launchSort", "mostUsed");
    defaults.remove("Tilio.launchSort");
    // Three changes give exactly three notifications, each seeing its own change on disk.
    EXPECT_EQ(seenOnDisk, (std::vector<std::string>{"recent", "mostUsed", "<absent>"}));
    EXPECT_TRUE(defaults.lastWriteStatus().ok());
    EXPECT_TRUE(contents(file).starts_with("<?xml"));
}

TEST_F(UserDefaultsTest, ADamagedFileIsMovedAsideAndNeverOverwritten) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Three ways a file can fail to load: bytes that are no property list, an XML list cut off
    // after 60 bytes, and a valid list whose root is an array.
    for (const auto& c : {Case{"garbage", "not a property list"},
                          Case{"truncated", PropertyList::toXml(PlistDictionary{{"a", 1}}).substr(0, 60)},
                          Case{"not a dictionary", PropertyList::toXml(PlistArray{1, 2})}}) {
        SCOPED_TRACE(c.what);
        // Removing the whole Preferences folder clears the copy moved aside in the previous case,
        // so exactly one is counted.
        std::filesystem::remove_all(file.parent_path());
        writeFile(c.bytes);

        // The damage is found at construction: the instance starts empty, the file is gone, one
        // copy holds its exact bytes, and the error is logged.
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.persistentValues().empty());
        EXPECT_FALSE(std::filesystem::exists(file));
        auto aside = damagedCopies();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(contents(aside[0]), c.bytes);
        EXPECT_TRUE(loggedUnderDefaults());

        // The next write makes a new readable file while the damaged copy keeps its bytes.
        defaults.set("Tilio.showMenuBarIcon", false);
        EXPECT_TRUE(defaults.lastWriteStatus().ok());
        EXPECT_TRUE(PropertyList::readFile(file).ok());
        EXPECT_EQ(contents(aside[0]), c.bytes);
    }
}

TEST_F(UserDefaultsTest, AnOversizedFileCountsAsDamaged) {
    writeFile("");
    // resize_file pads the empty file to one byte over PropertyList's default limit, so its size
    // alone must make it count as damaged.
    std::filesystem::resize_file(file, PropertyList::defaultMaxBytes + 1);
    UserDefaults defaults(file);
    EXPECT_EQ(damagedCopies().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(UserDefaultsTest, WriteFailuresAreLoggedAndReported) {
    // The settings path is a folder: it cannot be read, so it must not be replaced either.
    std::filesystem::create_directories(file);
    UserDefaults unreadable(file);
    unreadable.set("Tilio.appLanguage", "japanese");
    EXPECT_FALSE(unreadable.lastWriteStatus().ok());
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(unreadable.string("Tilio.appLanguage"), "japanese");  // kept in memory

    // The folder cannot be created because a file stands in its place.
    std::ofstream(folder / "blocker") << "x";
    UserDefaults blocked(folder / "blocker" / "com.brenvik.Tilio.plist");
    int notifications = 0;
    auto token = center.addObserver(UserDefaults::didChangeNotification, &blocked,
                                    [&](const Notification&) { ++notifications; });
    blocked.set("Tilio.appLanguage", "english");
    EXPECT_FALSE(blocked.lastWriteStatus().ok());
    // A failed write still sends exactly one notification, and the failure is logged.
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(loggedUnderDefaults());
}

TEST_F(UserDefaultsTest, WritesFromManyThreadsLeaveTheNewestCompleteFile) {
    UserDefaults defaults(file);
    std::atomic<int> notifications{0};
    auto token = center.addObserver(UserDefaults::didChangeNotification, &defaults,
                                    [&](const Notification&) { ++notifications; });
    // Each thread makes 12 keys of its own and also sets one shared key each time, so it makes 24
    // changes.
    constexpr int threads = 8, perThread = 12;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                defaults.set("key." + std::to_string(t) + "." + std::to_string(i), i);
                defaults.set("shared", t);
                (void)defaults.integer("shared");
            }
        });
    }
    for (auto& worker : workers) worker.join();

    // Every set notifies, repeats of the shared key included: 8 × 12 × 2 = 192.
    EXPECT_EQ(notifications.load(), threads * perThread * 2);
    auto onDisk = PropertyList::readFile(file);
    ASSERT_TRUE(onDisk.ok()) << onDisk.error().message;
    EXPECT_EQ(*onDisk, PlistValue(defaults.persistentValues()));
    // 8 × 12 = 96 keys of the threads' own plus the shared key make 97 entries, and the file must
    // equal memory, so the last write holds the newest state.
    EXPECT_EQ(onDisk->get<PlistDictionary>()->size(), static_cast<std::size_t>(threads * perThread + 1));
    // Only the settings file may remain in its folder; any temporary file used while writing must
    // be gone.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path(), file) << "stray temporary file";
}

TEST_F(UserDefaultsTest, StandardFallsBackToTheUsersPreferencesFile) {
    // setStandard hands this instance out until it is reset with nullptr.
    UserDefaults mine;
    UserDefaults::setStandard(&mine);
    EXPECT_EQ(&UserDefaults::standard(), &mine);
    UserDefaults::setStandard(nullptr);

    const std::filesystem::path previousHome = UserFolders::current().home();
    // With no instance set, standard() makes one for the current home, here the test folder; its
    // file path stays fixed after the home is restored.
    UserFolders::setCurrent(folder);
    UserDefaults& fallback = UserDefaults::standard();
    UserFolders::setCurrent(previousHome);
    EXPECT_NE(&fallback, &mine);
    EXPECT_EQ(fallback.file(), folder / "Library" / "Preferences" / "com.brenvik.Tilio.plist");
    {
        // Once this instance is destroyed, standard() goes back to the same fallback made above,
        // not a new one.
        UserDefaults shortLived;
        UserDefaults::setStandard(&shortLived);
    }
    EXPECT_EQ(&UserDefaults::standard(), &fallback);  // a destroyed instance is never handed out
}
