/*
 * Tests ApplicationScanner by writing bundles into temporary folders with writeAppBundle, scanning
 * them synchronously with scanNow and inspecting the LaunchItems it returns. The fixture points
 * UserDefaults at its own instance and sets the locale environment to Japanese then English, so
 * "system" and unknown language preferences resolve to Japanese names. setLanguage writes the
 * language preference that the scanner reads on the next scan. Cases cover how the shown name and
 * the list of localised names are chosen, how roots are walked and deduplicated, damaged, hostile
 * or huge bundle contents, single items, delivery of an asynchronous scan, and where roots come
 * from.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Platform/Files/UserFolders.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/ApplicationBundle.hpp"
#include "Services/ApplicationScanner.hpp"
#include "fixtures/AppBundle.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/ScopedEnvironment.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::fixtures;

namespace {

class ApplicationScannerTest : public ::testing::Test {
protected:
    // The fixture's defaults replace the standard ones for each test, and TearDown sets the
    // pointer back to null so nothing keeps pointing at a destroyed fixture member.
    void SetUp() override {
        UserDefaults::setStandard(&defaults);
        // The system language of these tests is Japanese, then English.
        environment.unset("LC_ALL").unset("LC_MESSAGES").set("LANG", "ja_JP.UTF-8").set("LANGUAGE", "ja:en");
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    // The tests use "english", "simplifiedChinese", "japanese", "system" and an unknown value,
    // which is expected to behave like "system".
    void setLanguage(const std::string& value) { defaults.set("Tilio.appLanguage", value); }

    // Keys by the file name of sourcePath so lookups don't depend on sort order; items sharing a
    // file name would keep only the last one.
    static std::map<std::string, LaunchItem> byFileName(const std::vector<LaunchItem>& items) {
        std::map<std::string, LaunchItem> map;
        for (const auto& item : items) map[std::filesystem::path(item.sourcePath).filename().string()] = item;
        return map;
    }

    // Without an identifier the spec keeps an empty optional, unlike the empty string passed in
    // some tests, which the dedup test shows is treated as a real identifier.
    static AppBundleSpec bundle(const std::string& fileName, std::optional<std::string> identifier = {}) {
        AppBundleSpec spec;
        spec.fileName = fileName;
        spec.bundleIdentifier = std::move(identifier);
        return spec;
    }

    TemporaryFolder folder{"tilio-scanner"};
    UserDefaults defaults;
    ScopedEnvironment environment;
};

// Traced per bundle: Alpha has its own localisation for each language; Beta's loctable has no
// English, so English shows its Info.plist bundle name; Gamma's folders are named "Japanese" and
// "English", and Simplified Chinese falls back to its Info.plist display name. Under "system" and
// an unknown language, Delta and Epsilon show the file name rather than their Info.plist names.
TEST_F(ApplicationScannerTest, ShownNameFollowsTheInterfaceLanguage) {
    const auto root = folder / "Applications";
    auto fullyLocalized = bundle("Alpha.app", "test.alpha");
    fullyLocalized.bundleName = "Alpha Info";
    fullyLocalized.localizations = {{"en", {"Alpha", {}}}, {"zh-Hans", {"阿尔法", {}}}, {"ja", {"アルファ", {}}}};
    writeAppBundle(root, fullyLocalized);

    auto loctableOnly = bundle("Beta.app", "test.beta");
    loctableOnly.bundleName = "Beta Info";
    loctableOnly.loctable = {{"ja", {{}, "ベータ"}}, {"zh_CN", {"贝塔", {}}}};
    writeAppBundle(root, loctableOnly);

    auto legacyFolders = bundle("Gamma.app", "test.gamma");
    legacyFolders.displayName = "Gamma Display";
    legacyFolders.localizations = {{"Japanese", {"ガンマ", {}}}, {"English", {"Gamma English", {}}}};
    legacyFolders.stringsFormat = StringsFormat::binary;
    writeAppBundle(root, legacyFolders);

    auto infoOnly = bundle("Delta.app", "test.delta");
    infoOnly.displayName = "Delta Display";
    infoOnly.bundleName = "Delta Info";
    writeAppBundle(root, infoOnly);

    auto bundleNameOnly = bundle("Epsilon.app", "test.epsilon");
    bundleNameOnly.bundleName = "Epsilon Info";
    writeAppBundle(root, bundleNameOnly);

    writeAppBundle(root, bundle("Zeta File.app", "test.zeta"));

    struct Case {
        const char* language;
        std::map<std::string, std::string> names;  // bundle file name -> shown name
    };
    const std::vector<Case> cases = {
        {"english",
         {{"Alpha.app", "Alpha"}, {"Beta.app", "Beta Info"}, {"Gamma.app", "Gamma English"},
          {"Delta.app", "Delta Display"}, {"Epsilon.app", "Epsilon Info"}, {"Zeta File.app", "Zeta File"}}},
        {"simplifiedChinese",
         {{"Alpha.app", "阿尔法"}, {"Beta.app", "贝塔"}, {"Gamma.app", "Gamma Display"},
          {"Delta.app", "Delta Display"}, {"Epsilon.app", "Epsilon Info"}, {"Zeta File.app", "Zeta File"}}},
        {"japanese",
         {{"Alpha.app", "アルファ"}, {"Beta.app", "ベータ"}, {"Gamma.app", "ガンマ"},
          {"Delta.app", "Delta Display"}, {"Epsilon.app", "Epsilon Info"}, {"Zeta File.app", "Zeta File"}}},
        // The system's choice of localisation (Japanese here) and otherwise the file name.
        {"system",
         {{"Alpha.app", "アルファ"}, {"Beta.app", "ベータ"}, {"Gamma.app", "ガンマ"},
          {"Delta.app", "Delta"}, {"Epsilon.app", "Epsilon"}, {"Zeta File.app", "Zeta File"}}},
        {"klingon",
         {{"Alpha.app", "アルファ"}, {"Beta.app", "ベータ"}, {"Gamma.app", "ガンマ"},
          {"Delta.app", "Delta"}, {"Epsilon.app", "Epsilon"}, {"Zeta File.app", "Zeta File"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        // A new scanner for each case, so each scan reads the preference just set.
        const auto items = byFileName(ApplicationScanner({root}).scanNow().items);
        ASSERT_EQ(items.size(), c.names.size());
        for (const auto& [file, name] : c.names) EXPECT_EQ(items.at(file).displayName, name) << file;
    }
}

// No language preference is set here, and every expected Omega name follows the environment alone.
TEST_F(ApplicationScannerTest, SystemLanguageFollowsTheEnvironmentAndPassesOverBlankNames) {
    const auto root = folder / "Applications";
    auto localized = bundle("Omega.app", "test.omega");
    localized.localizations = {{"en", {"Omega", {}}}, {"zh-Hans", {"欧米伽", {}}}, {"ja", {"オメガ", {}}}};
    writeAppBundle(root, localized);
    auto blankDisplay = bundle("Blank.app", "test.blank");
    blankDisplay.localizations = {{"ja", {"  ", "空白名"}}};
    writeAppBundle(root, blankDisplay);
    auto allBlank = bundle("All Blank.app", "test.allblank");
    allBlank.localizations = {{"ja", {" ", "\n"}}};
    writeAppBundle(root, allBlank);

    struct Case {
        std::map<std::string, std::string> env;
        const char* omega;
    };
    const std::vector<Case> cases = {
        {{{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", ""}}, "欧米伽"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:zh_TW:ja"}}, "オメガ"},  // zh_TW is not Simplified Chinese
        {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", ""}}, "Omega"},              // no match: development or English
        {{{"LANG", "C"}, {"LANGUAGE", ""}}, "Omega"},                         // no language named
    };
    for (const auto& c : cases) {
        // Sets only LANG and LANGUAGE on top of the fixture's environment.
        ScopedEnvironment env;
        for (const auto& [name, value] : c.env) env.set(name, value);
        const auto items = byFileName(ApplicationScanner({root}).scanNow().items);
        EXPECT_EQ(items.at("Omega.app").displayName, c.omega) << c.env.at("LANG");
    }
    const auto items = byFileName(ApplicationScanner({root}).scanNow().items);
    // Blank.app's Japanese display name is spaces only, so its Japanese bundle name is shown; in
    // All Blank.app both Japanese names are whitespace, so the file name is shown.
    EXPECT_EQ(items.at("Blank.app").displayName, "空白名");
    EXPECT_EQ(items.at("All Blank.app").displayName, "All Blank");

    // A blank name in Info.plist never becomes a blank tile title.
    auto blankInfo = bundle("Blank Info.app", "test.blankinfo");
    blankInfo.displayName = " ";
    blankInfo.bundleName = "Real Name";
    writeAppBundle(root, blankInfo);
    setLanguage("english");
    // Under English the blank display name is passed over and the bundle name shown.
    EXPECT_EQ(byFileName(ApplicationScanner({root}).scanNow().items).at("Blank Info.app").displayName, "Real Name");
}

TEST_F(ApplicationScannerTest, LocalizedNamesHoldEveryOfferedNameOnceTrimmed) {
    const auto root = folder / "Applications";
    auto spec = bundle("Atlas.app", "test.atlas");
    spec.displayName = "Atlas";
    spec.bundleName = " Atlas ";
    spec.developmentRegion = "en";
    spec.localizations = {{"en", {"Atlas", "Atlas Maps"}}, {"ja", {"アトラス", {}}}, {"zh-Hans", {"\t地图集\n", {}}}};
    // The strings tables are written as UTF-16 big endian, so the names also test that decoding.
    spec.stringsFormat = StringsFormat::utf16be;
    spec.loctable = {{"fr", {"Atlas Cartes", {}}}, {"ja", {"アトラス", {}}}};
    writeAppBundle(root, spec);
    // Not a bundle at all: a plain file with the extension.
    writeFile(root / "Lone File.app", "not a folder");

    setLanguage("english");
    const auto items = byFileName(ApplicationScanner({root}).scanNow().items);
    // The system's localisation (ja) first, then Info.plist, then each localisation in the order tried, then
    // the loctable, then the file name; blanks and repeats dropped.
    const std::vector<std::string> expected{"アトラス", "Atlas", "地图集", "Atlas Cartes"};
    EXPECT_EQ(items.at("Atlas.app").localizedDisplayNames, expected);
    EXPECT_EQ(items.at("Atlas.app").bundleName, " Atlas ");  // stored as written

    const auto& lone = items.at("Lone File.app");
    EXPECT_EQ(lone.localizedDisplayNames, std::vector<std::string>{"Lone File"});
    EXPECT_EQ(lone.displayName, "Lone File");
    EXPECT_FALSE(lone.bundleIdentifier);
    // Unlike a bundle folder, whose URL ends with a slash as in FillsTheItemFromTheBundle.
    EXPECT_EQ(lone.url.back(), 'p') << "a file's URL has no trailing slash";
}

TEST_F(ApplicationScannerTest, OnlyTheTrailingAppExtensionLeavesTheFileName) {
    // "My.apple Tool.app" used to lose every ".app" in it and read "Myle Tool".
    const auto root = folder / "Applications";
    writeAppBundle(root, bundle("My.apple Tool.app", "test.appletool"));
    // The leading dot hides it from the scan, which is why only one item is expected.
    writeAppBundle(root, bundle(".app.app"));  // hidden
    const auto items = ApplicationScanner({root}).scanNow().items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].displayName, "My.apple Tool");
    EXPECT_EQ(items[0].localizedDisplayNames, std::vector<std::string>{"My.apple Tool"});
    // Only the trailing ".app" goes and surrounding spaces are trimmed; a name that is only ".app"
    // gives no name.
    EXPECT_EQ(ApplicationScanner::fileSystemName("/x/ Spaced .app"), "Spaced");
    EXPECT_EQ(ApplicationScanner::fileSystemName("/x/.app"), std::nullopt);
}

TEST_F(ApplicationScannerTest, FileNamesThatAreNotUtf8StillGiveTextNames) {
    // A folder and bundle named with stray bytes showed those bytes as the tile's title.
    const auto root = folder / "Apps\xff";
    const auto path = writeAppBundle(root, bundle("Bad\xfe Name.app", "test.bad"));
    const auto items = ApplicationScanner({root}).scanNow().items;
    ASSERT_EQ(items.size(), 1u);
    // The stray bytes in both the bundle name and the root's folder name become U+FFFD in every
    // text field.
    EXPECT_EQ(items[0].displayName, "Bad\uFFFD Name");
    EXPECT_EQ(items[0].localizedDisplayNames, std::vector<std::string>{"Bad\uFFFD Name"});
    EXPECT_EQ(items[0].subtitle, "Apps\uFFFD");
    EXPECT_EQ(items[0].sourcePath, path.string()) << "the path itself must still open the bundle";
}

TEST_F(ApplicationScannerTest, FillsTheItemFromTheBundle) {
    const auto root = folder / "Apps With Spaces";
    auto spec = bundle("Café Crème.app", "test.cafe");
    spec.bundleName = "Cafe";
    spec.version = "2.1";
    spec.category = "public.app-category.food-and-drink";
    // A binary Info.plist, so the scanner must read both plist formats.
    spec.infoFormat = PlistFormat::binary;
    spec.extraInfo["CFBundleShortVersionString"] = 7;  // not a text: no version
    const auto path = writeAppBundle(root, spec);
    // An old modification date must not become the date added when the file system knows the birth time.
    struct timespec old[2] = {{978307200, 0}, {978307200, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);

    const auto items = ApplicationScanner({root}).scanNow().items;
    ASSERT_EQ(items.size(), 1u);
    const auto& item = items[0];
    EXPECT_EQ(item.kind, LaunchItemKind::application);
    EXPECT_EQ(item.subtitle, "Apps With Spaces");
    EXPECT_EQ(item.sourcePath, path.string());
    // Spaces are percent-encoded and é and è become their UTF-8 byte pairs; a bundle folder's URL
    // ends with a slash.
    EXPECT_EQ(item.url, "file://" + folder.path().string() + "/Apps%20With%20Spaces/Caf%C3%A9%20Cr%C3%A8me.app/");
    EXPECT_EQ(item.bundleIdentifier, "test.cafe");
    EXPECT_EQ(item.bundleName, "Cafe");
    EXPECT_EQ(item.applicationCategory, "public.app-category.food-and-drink");
    EXPECT_FALSE(item.version);
    EXPECT_FALSE(item.customDisplayName);
    EXPECT_FALSE(item.isHidden);
    EXPECT_EQ(item.openCount, 0);
    EXPECT_FALSE(item.lastOpenedAt);
    EXPECT_FALSE(item.parentID);
    EXPECT_FALSE(item.id.isNil());

    struct statx info {};
    // Asks the file system whether it records a birth time, which decides which of the two
    // expectations applies.
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info), 0);
    // With a birth time, addedAt must be the recent creation, not the older modification time set
    // above; without one it falls back to that modification time.
    if (info.stx_mask & STATX_BTIME) EXPECT_GT(item.addedAt.unixSeconds(), 1.6e9);
    else EXPECT_DOUBLE_EQ(item.addedAt.unixSeconds(), 978307200.0);
}

// Traced: Browser appears in roots 0 and 2 and the earliest root's copy is kept; Disk Tool is
// reached both through System/Applications and through its own Utilities root and appears once;
// the two empty identifiers count as one and only the earlier root's bundle remains; the three
// Notes without identifier all stay.
TEST_F(ApplicationScannerTest, DeduplicatesAcrossRootsEarliestRootFirstAndSortsByName) {
    const auto machine = folder / "machine";
    const std::vector<std::filesystem::path> roots{
        machine / "Applications", machine / "System/Applications", machine / "System/Cryptexes/App/System/Applications",
        machine / "System/Applications/Utilities", folder / "home/Applications"};
    writeAppBundle(roots[0], bundle("Browser.app", "test.browser"));
    writeAppBundle(roots[2], bundle("Browser.app", "test.browser"));
    writeAppBundle(roots[1] / "Utilities", bundle("Disk Tool.app", "test.disktool"));
    writeAppBundle(roots[0], bundle("Notes 10.app"));
    writeAppBundle(roots[4], bundle("Notes 2.app"));
    writeAppBundle(roots[0], bundle("notes 3.app"));
    writeAppBundle(roots[0], bundle("Empty Identifier.app", ""));
    writeAppBundle(roots[4], bundle("Also Empty.app", ""));

    const auto result = ApplicationScanner(roots).scanNow();
    std::vector<std::string> names, paths;
    for (const auto& item : result.items) {
        names.push_back(item.displayName);
        paths.push_back(item.sourcePath);
    }
    // The order ignores case and compares numbers by value, so "Notes 2" < "notes 3" < "Notes 10".
    EXPECT_EQ(names, (std::vector<std::string>{"Browser", "Disk Tool", "Empty Identifier", "Notes 2", "notes 3",
                                               "Notes 10"}));
    EXPECT_EQ(paths[0], (roots[0] / "Browser.app").string());
    EXPECT_EQ(result.items[1].subtitle, "Utilities");
    for (std::size_t i = 0; i < result.items.size(); ++i) EXPECT_EQ(result.items[i].sortIndex, std::int64_t(i));
    // All roots exist and are readable, so each is reported read in full, in the order given.
    EXPECT_EQ(result.rootsReadInFull, roots);
}

// Expected: plain folders are walked to any depth, a .bundle folder too, but nothing inside an
// .app is walked, entries starting with a dot are skipped, ".APP" does not match, and directory
// links, including the loop back to the root, are not followed.
TEST_F(ApplicationScannerTest, WalksFoldersButNeverBundlesHiddenEntriesOrLinks) {
    const auto root = folder / "Applications";
    const auto elsewhere = folder / "Elsewhere";
    writeAppBundle(root / "Games/Puzzles/Deep", bundle("Deep Puzzle.app", "test.deep"));
    const auto host = writeAppBundle(root, bundle("Host.app", "test.host"));
    writeAppBundle(host / "Contents/Helpers", bundle("Host Helper.app", "test.host.helper"));
    writeAppBundle(root / "Tools.bundle", bundle("Packaged.app", "test.packaged"));
    writeAppBundle(root, bundle(".Hidden.app", "test.hidden"));
    writeAppBundle(root / ".cache", bundle("Cached.app", "test.cached"));
    writeAppBundle(root, bundle("Shouting.APP", "test.shouting"));
    writeAppBundle(elsewhere, bundle("Linked Away.app", "test.linkedaway"));
    std::filesystem::create_directory_symlink(elsewhere, root / "Link To Elsewhere");
    std::filesystem::create_directory_symlink(root, root / "Games/Loop");
    std::filesystem::create_directory_symlink(elsewhere / "Linked Away.app", root / "Alias.app");

    // The missing root is still counted as read in full.
    const auto result = ApplicationScanner({root, folder / "Missing"}).scanNow();
    std::map<std::string, std::string> found;  // name -> subtitle
    for (const auto& item : result.items) found[item.displayName] = item.subtitle;
    const std::map<std::string, std::string> expected{
        {"Deep Puzzle", "Deep"}, {"Host", "Applications"}, {"Packaged", "Tools.bundle"},
        // A link named like a bundle is judged by its name and read through the link.
        {"Alias", "Applications"}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(result.rootsReadInFull.size(), 2u);
}

TEST_F(ApplicationScannerTest, UnreadableFolderIsSkippedAndItsRootReportedIncomplete) {
    const auto readable = folder / "Readable";
    const auto partial = folder / "Partial";
    writeAppBundle(readable, bundle("Open.app", "test.open"));
    writeAppBundle(partial, bundle("Visible.app", "test.visible"));
    writeAppBundle(partial / "Locked", bundle("Locked.app", "test.locked"));
    ::chmod((partial / "Locked").c_str(), 0);
    std::vector<std::string> lines;
    // The sink captures lines by reference, so it is cleared before lines goes out of scope.
    Logger::shared().setSink([&](const std::string& line) { lines.push_back(line); });

    ApplicationScanResult result;
    {
        // The permission scope is held only around the scan.
        WithoutOverridingFilePermissions asUser;
        result = ApplicationScanner({readable, partial}).scanNow();
    }
    Logger::shared().setSink(nullptr);
    std::vector<std::string> names;
    for (const auto& item : result.items) names.push_back(item.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"Open", "Visible"}));
    // The locked subfolder only costs its root the full-read status; its readable sibling bundle
    // is still found.
    EXPECT_EQ(result.rootsReadInFull, std::vector<std::filesystem::path>{readable});
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Locked") != std::string::npos; }));
}

TEST_F(ApplicationScannerTest, DamagedInfoPlistIsSkippedWithALogLine) {
    const auto root = folder / "Applications";
    struct Case {
        const char* file;
        std::string bytes;
    };
    // The five cases are a truncated XML plist, a truncated binary plist, a plist whose top value
    // is an array, a plist with a 5 MiB string, and random bytes.
    const std::vector<Case> cases = {
        {"Truncated XML.app", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><str"},
        {"Truncated Binary.app", encodePlist(PlistDictionary{{"CFBundleName", "x"}}, PlistFormat::binary).substr(0, 20)},
        {"Not A Dictionary.app", encodePlist(PlistArray{"CFBundleName"}, PlistFormat::xml)},
        {"Huge.app", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>" +
                         std::string(5 * 1024 * 1024, 'x') + "</string></dict></plist>"},
        {"Garbage.app", std::string("\0\xff\xfe\x01garbage", 12)},
    };
    for (const auto& c : cases) {
        auto spec = bundle(c.file);
        spec.rawInfoPlist = c.bytes;
        spec.localizations = {{"ja", {"壊れた", {}}}};
        writeAppBundle(root, spec);
    }
    std::vector<std::string> lines;
    Logger::shared().setSink([&](const std::string& line) { lines.push_back(line); });
    setLanguage("english");
    // The preference is English, but the only localisation is Japanese, and it is still expected
    // to give the shown name.
    const auto items = byFileName(ApplicationScanner({root}).scanNow().items);
    Logger::shared().setSink(nullptr);

    ASSERT_EQ(items.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto& item = items.at(c.file);
        EXPECT_FALSE(item.bundleIdentifier);
        EXPECT_FALSE(item.bundleName);
        // The rest of the bundle is still read: the first localised name is the shown one.
        EXPECT_EQ(item.displayName, "壊れた");
        EXPECT_EQ(item.localizedDisplayNames,
                  (std::vector<std::string>{"壊れた", std::filesystem::path(c.file).stem().string()}));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(c.file) != std::string::npos && l.find("Info.plist") != std::string::npos;
        }));
    }
}

TEST_F(ApplicationScannerTest, NamedPipesInABundleDoNotStallTheScan) {
    // Opening a pipe for reading waits for a writer: the scan never finished.
    const auto root = folder / "Applications";
    // Each bundle gets one of its three name sources replaced by a named pipe.
    for (const char* file : {"Contents/Info.plist", "Contents/Resources/ja.lproj/InfoPlist.strings",
                             "Contents/Resources/InfoPlist.loctable"}) {
        auto spec = bundle(std::string("Pipe ") + std::filesystem::path(file).filename().string() + ".app");
        spec.bundleName = "Named";
        const auto path = writeAppBundle(root, spec);
        std::filesystem::create_directories((path / file).parent_path());
        // The existing file is removed first because mkfifo fails on a path that exists.
        std::filesystem::remove(path / file);
        ASSERT_EQ(::mkfifo((path / file).c_str(), 0600), 0) << file;
    }
    setLanguage("japanese");
    const auto items = byFileName(ApplicationScanner({root}).scanNow().items);
    ASSERT_EQ(items.size(), 3u);
    // With the pipe instead of Info.plist, only the file name is left; with either strings pipe
    // the Info.plist bundle name "Named" is shown.
    EXPECT_EQ(items.at("Pipe Info.plist.app").displayName, "Pipe Info.plist");
    EXPECT_EQ(items.at("Pipe InfoPlist.strings.app").displayName, "Named");
    EXPECT_EQ(items.at("Pipe InfoPlist.loctable.app").displayName, "Named");
}

TEST_F(ApplicationScannerTest, ABundleWithHugeStringTablesIsReadOnlyInPart) {
    // Every table was read and kept: linked or padded tables could take any amount of memory.
    const auto root = folder / "Applications";
    const auto path = writeAppBundle(root, bundle("Padded.app", "test.padded"));
    const std::string padding = "/* " + std::string(1024 * 1024, '-') + " */\n";
    // 24 tables of over 1 MiB each, which together go past the read limit.
    const int localizations = 24;
    for (int i = 0; i < localizations; ++i) {
        const std::string id = "x" + std::to_string(100 + i);
        writeFile(path / "Contents/Resources" / (id + ".lproj") / "InfoPlist.strings",
                  padding + "\"CFBundleName\" = \"Name " + id + "\";\n");
    }
    const auto items = ApplicationScanner({root}).scanNow().items;
    ASSERT_EQ(items.size(), 1u);
    const auto& names = *items[0].localizedDisplayNames;
    const auto read = std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("Name "); });
    EXPECT_GE(read, 1);
    // Each table read costs over 1 MiB, so the names read times 1 MiB must stay within
    // ApplicationBundle::maxBytesRead.
    EXPECT_LE(static_cast<std::size_t>(read) * 1024 * 1024, ApplicationBundle::maxBytesRead);
}

TEST_F(ApplicationScannerTest, MakesItemsOnlyForApplicationNames) {
    const auto root = folder / "Applications";
    const auto app = writeAppBundle(root, bundle("Solo.app", "test.solo"));
    writeAppBundle(root, bundle("Plugin.bundle", "test.plugin"));
    // Only the exact, case-sensitive ".app" extension makes an item, so ".bundle" and ".App" are
    // refused.
    EXPECT_FALSE(ApplicationScanner::makeApplicationItem(root / "Plugin.bundle", 0));
    EXPECT_FALSE(ApplicationScanner::makeApplicationItem(root / "Solo.App", 0));
    auto item = ApplicationScanner::makeApplicationItem(app, 7);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->sortIndex, 7);
    EXPECT_EQ(item->bundleIdentifier, "test.solo");
    // A trailing slash is dropped from sourcePath and gives the same URL as the plain path.
    auto slashed = ApplicationScanner::makeApplicationItem(app.string() + "/", 0);
    ASSERT_TRUE(slashed);
    EXPECT_EQ(slashed->sourcePath, app.string());
    EXPECT_EQ(slashed->url, item->url);
    // A missing path is still an item, named from its file name.
    auto ghost = ApplicationScanner::makeApplicationItem(root / "Ghost.app", 0);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->displayName, "Ghost");
}

TEST_F(ApplicationScannerTest, ScanDeliversOnTheMainQueue) {
    const auto root = folder / "Applications";
    writeAppBundle(root, bundle("Async.app", "test.async"));
    ManualScheduler scheduler;
    std::optional<ApplicationScanResult> delivered;
    // The caller lets go of the scanner at once: the task keeps it.
    ApplicationScanner::scan(std::make_shared<ApplicationScanner>(std::vector<std::filesystem::path>{root}), scheduler,
                             [&](ApplicationScanResult result) { delivered = std::move(result); });
    EXPECT_FALSE(delivered);
    // Nothing is delivered until the scheduler runs the one queued background task and the
    // delivery that follows.
    EXPECT_EQ(scheduler.pendingBackgroundTasks(), 1u);
    scheduler.runUntilIdle();
    ASSERT_TRUE(delivered);
    ASSERT_EQ(delivered->items.size(), 1u);
    EXPECT_EQ(delivered->items[0].displayName, "Async");
}

TEST_F(ApplicationScannerTest, RootsComeFromTheEnvironmentOrTheHome) {
    ScopedEnvironment env;
    const UserFolders someone("/home/someone");
    const std::vector<std::filesystem::path> standard{"/Applications", "/System/Applications",
                                                      "/System/Cryptexes/App/System/Applications",
                                                      "/System/Applications/Utilities", "/home/someone/Applications"};
    // Empty parts between or after colons are skipped, leaving the two named folders.
    env.set("TILIO_APPLICATION_ROOTS", "/a/Applications::/b/Apps:");
    EXPECT_EQ(ApplicationScanner().scanRoots(),
              (std::vector<std::filesystem::path>{"/a/Applications", "/b/Apps"}));
    EXPECT_EQ(ApplicationScanner::configuredRoots(someone),
              (std::vector<std::filesystem::path>{"/a/Applications", "/b/Apps"}));
    // A value naming no folder is treated like an unset variable and gives the five standard
    // roots.
    env.set("TILIO_APPLICATION_ROOTS", ":");  // names no folder
    EXPECT_EQ(ApplicationScanner::configuredRoots(someone), standard);
    env.unset("TILIO_APPLICATION_ROOTS");
    EXPECT_EQ(ApplicationScanner::configuredRoots(someone), standard);
    // The standard roots are four fixed machine folders and the Applications folder of the given
    // home.
    EXPECT_EQ(ApplicationScanner::defaultRoots(someone), standard);
}

TEST_F(ApplicationScannerTest, SampleHomeFillsTwoPages) {
    const auto layout = SampleHome::write(folder / "sample");
    setLanguage("japanese");
    const auto result = ApplicationScanner(layout.roots).scanNow();
    std::map<std::string, LaunchItem> byIdentifier;
    // Bundles without an identifier are keyed by their path, so the equal sizes show that no
    // identifier or path occurs twice.
    for (const auto& item : result.items) byIdentifier[item.bundleIdentifier.value_or(item.sourcePath)] = item;
    EXPECT_GT(result.items.size(), 35u);
    EXPECT_EQ(byIdentifier.size(), result.items.size());
    EXPECT_EQ(byIdentifier.at("org.tilio.sample.atlas").displayName, "アトラス地図");
    EXPECT_EQ(byIdentifier.at("org.tilio.sample.orbit").displayName, "オービットカレンダー");
    EXPECT_EQ(byIdentifier.at("org.tilio.sample.bridge").sourcePath, (layout.roots[0] / "Bridge Companion.app").string());
    EXPECT_EQ(byIdentifier.at("org.tilio.sample.diskinspector").subtitle, "Utilities");
    for (const char* absent : {"org.tilio.sample.secret", "org.tilio.sample.ghost", "org.tilio.sample.studio.helper"})
        EXPECT_FALSE(byIdentifier.count(absent)) << absent;
    // Writing again changes nothing.
    SampleHome::write(folder / "sample");
    // A second write of the same layout must not add bundles the scanner would find.
    EXPECT_EQ(ApplicationScanner(layout.roots).scanNow().items.size(), result.items.size());
}

}  // namespace
