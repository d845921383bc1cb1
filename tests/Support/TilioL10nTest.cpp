/*
 * Tests TilioL10n and TilioLanguage: lookups in the shipped tables and in temporary .lproj
 * folders, how the stored setting, a passed value and the system's preferred languages pick a
 * language, fallbacks for missing or malformed tables, placeholder formatting, and reading
 * languages from the locale environment. The fixture installs its own UserDefaults as the standard
 * one, sets an empty preferred-language list and collects Logger output into logLines. TearDown
 * undoes each of these and deletes any temporary folder, so no test sees another's tables,
 * settings or override.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "Platform/Logger.hpp"
#include "Platform/Text/StringsTable.hpp"
#include "Platform/UserDefaults.hpp"
#include "Support/TilioL10n.hpp"
#include "Support/TilioL10nKey.hpp"
#include "Support/TilioLanguage.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

// The source tree's resource folder, given at build time; the shipped-table and picker tests read
// it directly.
const fs::path shippedResources = TILIO_SOURCE_RESOURCES_DIR;

// The texts other than the catalogue that the menus, the status item, the settings window and the panel look up.
const std::vector<std::string_view> menuTexts = {
    "Settings...", "Quit Tilio", "Edit", "Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All",
    "Check for Updates...", "Help", "Quit", "Tilio Version %@ (%@)", "Tilio Version %@", "Tilio Settings",
    "Uninstaller", "Scanning Applications", "No applications found", "No matching apps",
    // the uninstall engine's texts
    "Could not move %@ to Trash. %@",
    "Install Tilio Helper in Settings > Uninstaller to remove apps that require administrator permission.",
    "Could not remove this data item.",
    // the updater's alerts
    "Update Error", "A new version of Tilio is available!", "Tilio %@ is now available. You have %@.",
    "You're up to date!", "Tilio %@ is currently the newest version available.", "No update source is set."};

class TilioL10nTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(&defaults);
        // An empty list, unlike nullopt, means the system prefers no language at all, so cases
        // that follow the system get a known result.
        TilioL10n::setPreferredLanguagesOverride(std::vector<std::string>{});
        // Captured lines let tests check what a rejected or malformed table logged.
        Logger::shared().setSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        Logger::shared().setSink(nullptr);
        // An empty path returns lookups to the default folder, which the last test shows is the
        // source tree.
        TilioL10n::setResourceDirectory({});
        TilioL10n::setPreferredLanguagesOverride(std::nullopt);
        UserDefaults::setStandard(nullptr);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    // A resource folder holding the given tables, code to file text.
    void useTables(const std::map<std::string, std::string>& tables) {
        std::string pattern = (fs::temp_directory_path() / "tilio-l10n-XXXXXX").string();
        // mkdtemp replaces the trailing X's in the buffer in place and creates that folder, so
        // each test gets a fresh one.
        folder = ::mkdtemp(pattern.data());
        for (const auto& [code, text] : tables) {
            fs::create_directories(folder / (code + ".lproj"));
            // Each table is written under the file name TilioL10n reads, one .lproj folder per
            // language code.
            std::ofstream(folder / (code + ".lproj") / TilioL10n::tableFileName) << text;
        }
        TilioL10n::setResourceDirectory(folder);
    }

    UserDefaults defaults;
    fs::path folder;
    std::vector<std::string> logLines;
};

}  // namespace

// The expected key set is the catalogue, the menu texts and every extra key of the English table.
// Each shipped table must hold exactly that many entries and contain all of them, so an extra or
// missing entry fails the size or find check. English values must equal their keys; other
// languages must differ and keep the same placeholders.
TEST_F(TilioL10nTest, ShippedTablesTranslateEveryTextWithTheSamePlaceholders) {
    std::vector<std::string_view> keys(TilioL10nKey::allCases.begin(), TilioL10nKey::allCases.end());
    keys.insert(keys.end(), menuTexts.begin(), menuTexts.end());
    // Pinning the first and last catalogue entries catches a reordered or truncated catalogue.
    EXPECT_EQ(TilioL10nKey::allCases.front(), "General");
    EXPECT_EQ(TilioL10nKey::allCases.back(), "Unable to uninstall %@");

    // Besides these, each interface area keeps its texts in its own section of the tables.
    auto english = StringsTable::readFile(shippedResources / "en.lproj" / "Localizable.strings");
    ASSERT_TRUE(english.ok()) << english.error().message;
    // Keys already listed are skipped, so keys.size() stays a count of distinct texts for the size
    // check below.
    for (const auto& entry : *english)
        if (std::find(keys.begin(), keys.end(), entry.first) == keys.end()) keys.push_back(entry.first);

    for (const char* code : {"en", "zh-Hans", "ja"}) {
        SCOPED_TRACE(code);
        auto table = StringsTable::readFile(shippedResources / (std::string(code) + ".lproj") / "Localizable.strings");
        ASSERT_TRUE(table.ok()) << table.error().message;
        EXPECT_EQ(table->size(), keys.size());
        for (auto key : keys) {
            auto it = table->find(std::string(key));
            ASSERT_NE(it, table->end()) << key;
            if (std::string_view(code) == "en") {
                EXPECT_EQ(it->second, key);
                continue;
            }
            EXPECT_NE(it->second, key);
            // Filling the translation with markers shows the same placeholders in use.
            auto fill = [](std::string_view text) {
                // Each placeholder that format fills becomes a marker, and every '%' in the raw
                // text is counted. For "Tilio Version %@ (%@)" both counts are 2, and the
                // reordered "(%2$@) %1$@" also gives 2 and 2, so positional reordering passes
                // while a dropped or extra placeholder does not.
                std::string filled = TilioL10n::format(text, {"\x01", "\x02"});
                std::string markers;
                for (char c : filled)
                    if (c == '\x01' || c == '\x02') markers += c;
                return std::make_pair(markers.size(), std::count(text.begin(), text.end(), '%'));
            };
            EXPECT_EQ(fill(it->second), fill(key)) << key;
        }
    }
}

TEST_F(TilioL10nTest, LookupFollowsTheChosenLanguage) {
    useTables({{"en", "\"Open\" = \"Open Now\";"},
               {"zh-Hans", "\"Open\" = \"打开\";"},
               {"ja", "\"Open\" = \"開く\";\n\"Cancel\" = \"キャンセル\";"}});
    // Each case sets or removes the stored setting, sets the system list, and may pass a language.
    // Stored "english" returns the key itself, while "system" with no matching system language
    // reads the English table ("Open Now"). A stored or passed value that is not an exact raw
    // value, such as "Japanese" or "klingon", acts as "system".
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string_view> passed;
        std::vector<std::string> preferred;
        std::string_view key;
        std::string expected;
    } cases[] = {
        {"english returns the key, not the English table", "english", {}, {"ja"}, "Open", "Open"},
        {"stored Chinese", "simplifiedChinese", {}, {}, "Open", "打开"},
        {"stored Japanese", "japanese", {}, {}, "Cancel", "キャンセル"},
        {"absent setting follows the system", {}, {}, {"ja-JP"}, "Open", "開く"},
        {"unknown setting follows the system", "Japanese", {}, {"zh-CN"}, "Open", "打开"},
        {"system without a match uses English", "system", {}, {"de-DE"}, "Open", "Open Now"},
        {"a passed value wins over the setting", "japanese", "simplifiedChinese", {}, "Open", "打开"},
        {"a passed unknown value is system", "japanese", "klingon", {"zh-Hans-CN"}, "Open", "打开"},
        {"a key the table lacks comes back", "japanese", {}, {}, "Rename", "Rename"},
        {"a placeholder key comes back unfilled", "japanese", {}, {}, "Uninstall %@", "Uninstall %@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.set(TilioL10n::appLanguageKey, *c.stored);
        else
            defaults.remove(TilioL10n::appLanguageKey);
        TilioL10n::setPreferredLanguagesOverride(c.preferred);
        EXPECT_EQ(TilioL10n::localizedString(c.key, c.passed), c.expected);
    }
}

TEST_F(TilioL10nTest, AMissingTableFallsBackToTheProgramsOwnChoice) {
    // No zh-Hans table exists here, so asking for simplified Chinese falls back to the program's
    // own choice among en and ja: "ja-JP" picks the Japanese table, "fr-FR" the English one.
    useTables({{"en", "\"Open\" = \"Open Now\";"}, {"ja", "\"Open\" = \"開く\";"}});
    TilioL10n::setPreferredLanguagesOverride(std::vector<std::string>{"ja-JP"});
    EXPECT_EQ(TilioL10n::localizedString("Open", "simplifiedChinese"), "開く");
    TilioL10n::setPreferredLanguagesOverride(std::vector<std::string>{"fr-FR"});
    EXPECT_EQ(TilioL10n::localizedString("Open", "simplifiedChinese"), "Open Now");
}

TEST_F(TilioL10nTest, AMalformedTableReadsAsEmptyAndIsLogged) {
    useTables({{"ja", "\"Open\" = \"開く\"\n\"Cancel\" = \"キャンセル\";"}});
    EXPECT_EQ(TilioL10n::localizedString("Open", "japanese"), "Open");
    ASSERT_FALSE(logLines.empty());
    EXPECT_NE(logLines.back().find("line 2"), std::string::npos) << logLines.back();
}

// Each language is named in itself, followed in parentheses by its name in the shown language
// unless the two are the same; "System" is always shown in the shown language.
TEST_F(TilioL10nTest, PickerLabelsNameEachLanguageNativelyAndInTheShownLanguage) {
    TilioL10n::setResourceDirectory(shippedResources);
    struct Row {
        const char* shownIn;
        const char* english;
        const char* chinese;
        const char* japanese;
        const char* system;
    } rows[] = {
        {"english", "English", "简体中文 (Simplified Chinese)", "日本語 (Japanese)", "System"},
        {"simplifiedChinese", "English (英语)", "简体中文", "日本語 (日语)", "跟随系统"},
        {"japanese", "English (英語)", "简体中文 (簡体字中国語)", "日本語", "システム"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shownIn);
        EXPECT_EQ(localizedTitle(TilioLanguage::english, row.shownIn), row.english);
        EXPECT_EQ(localizedTitle(TilioLanguage::simplifiedChinese, row.shownIn), row.chinese);
        EXPECT_EQ(localizedTitle(TilioLanguage::japanese, row.shownIn), row.japanese);
        EXPECT_EQ(localizedTitle(TilioLanguage::system, row.shownIn), row.system);
    }
    // "system" shows the labels in the system's language; the stored setting is read when nothing is passed.
    TilioL10n::setPreferredLanguagesOverride(std::vector<std::string>{"ja-JP"});
    // Passing "system" with a Japanese system shows the Japanese row's labels.
    EXPECT_EQ(localizedTitle(TilioLanguage::english, "system"), "English (英語)");
    defaults.set(TilioL10n::appLanguageKey, "simplifiedChinese");
    // With no shown language passed, the stored "simplifiedChinese" setting picks the Chinese row.
    EXPECT_EQ(localizedTitle(TilioLanguage::japanese), "日本語 (日语)");
}

TEST_F(TilioL10nTest, StoredValuesParseExactly) {
    // Every language's raw value parses back to it, while display names, other casings, a locale
    // code and the empty string do not parse.
    for (auto language : allTilioLanguages) EXPECT_EQ(tilioLanguageFromRaw(rawValue(language)), language);
    for (const char* text : {"System", "ENGLISH", "zh-Hans", ""}) EXPECT_FALSE(tilioLanguageFromRaw(text)) << text;
}

// Entries are tried in order and the first naming one of ours wins. "zh-Hant-TW" and a bare "zh"
// are skipped, "zh-CN", "zh-Hans-CN" and "zh-CN-x-private" mean simplified Chinese, "EN" in
// capitals is skipped, and "jav" is not "ja"; with no match the result is English.
TEST(TilioLanguage, PreferredSystemLanguageTakesTheFirstEntryThatNamesOneOfOurs) {
    struct Case {
        std::vector<std::string> list;
        TilioLanguage expected;
    } cases[] = {
        {{"de-DE", "zh-Hant-TW", "zh-CN"}, TilioLanguage::simplifiedChinese},
        {{"zh", "ja"}, TilioLanguage::japanese},
        {{"EN", "ja-JP"}, TilioLanguage::japanese},
        {{"en-GB", "ja"}, TilioLanguage::english},
        {{"zh-Hans-CN"}, TilioLanguage::simplifiedChinese},
        {{"zh-CN-x-private"}, TilioLanguage::simplifiedChinese},
        {{"zh-Hant", "jav"}, TilioLanguage::english},
        {{}, TilioLanguage::english},
    };
    for (const auto& c : cases) EXPECT_EQ(preferredSystemLanguage(c.list), c.expected) << ::testing::PrintToString(c.list);
}

// LANGUAGE's colon-separated list is used when it yields entries, otherwise the first set of
// LC_ALL, LC_MESSAGES and LANG. Encodings and "@" modifiers are dropped and "_" becomes "-"; C,
// POSIX and empty values give no language.
TEST(TilioL10n, PreferredLanguagesComeFromTheLocaleEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}},
        {{{"LANGUAGE", "ja_JP:en_US:ja"}, {"LANG", "ja_JP.UTF-8"}}, {"ja-JP", "en-US", "ja"}},
        {{{"LC_ALL", "de_DE@euro"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "en_US"}}, {"de-DE"}},
        {{{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"fr-FR"}},
        {{{"LANG", "C.UTF-8"}}, {}},
        {{{"LANGUAGE", ":POSIX::en"}, {"LC_ALL", ""}, {"LANG", "C"}}, {"en"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // Lookups go through this lambda rather than the process environment, returning null for
        // names the case does not set.
        auto environment = [&](const char* name) -> const char* {
            auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(TilioL10n::preferredLanguages(environment), c.expected);
    }
}

// "zh-TW" does not match zh-Hans but "zh" and "zh-SG" do, so the first case moves on to "ja-JP".
// With no match English is chosen when available; with only "ja" available, "ja" is chosen; with
// nothing available there is no result.
TEST(TilioL10n, TheProgramsOwnChoiceMatchesLanguageAndScript) {
    const std::vector<std::string> all{"en", "zh-Hans", "ja"};
    struct Case {
        std::vector<std::string> available;
        std::vector<std::string> preferred;
        std::optional<std::string> expected;
    } cases[] = {
        {all, {"zh-TW", "ja-JP"}, "ja"},
        {all, {"zh"}, "zh-Hans"},
        {all, {"zh-SG"}, "zh-Hans"},
        {all, {"en-GB", "ja"}, "en"},
        {all, {"pt-BR"}, "en"},
        {all, {}, "en"},
        {{"ja"}, {"fr"}, "ja"},
        {{}, {"ja"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TilioL10n::mainBundleLocalization(c.available, c.preferred), c.expected)
            << ::testing::PrintToString(c.preferred);
}

// Arguments are read only as far as they exist: missing ones print nothing, extras are ignored,
// and "%9$@" with one argument prints nothing. A string for %d or a number for %@ prints as given.
// Unsupported specifiers such as %f, %x and a lone trailing % stay as written, and "%%" prints one
// percent sign.
TEST(TilioL10n, FormattingNeverReadsPastItsArguments) {
    struct Case {
        std::string_view text;
        std::vector<TilioL10n::Argument> arguments;
        std::string expected;
    } cases[] = {
        {"Uninstall %@?", {"Notes"}, "Uninstall Notes?"},
        {"And %d more.", {12}, "And 12 more."},
        {"%ld, %lld, %i, %u, %s", {1, 2, 3, 4, "five"}, "1, 2, 3, 4, five"},
        {"Tilio Version %@ (%@)", {"1.2", "45"}, "Tilio Version 1.2 (45)"},
        {"%2$@ / %1$@", {"a", "b"}, "b / a"},
        {"100%% of %@", {"x"}, "100% of x"},
        {"%@ and %@ and %d", {"one"}, "one and  and "},
        {"only %@", {"a", "b", 3}, "only a"},
        {"%d items", {"many"}, "many items"},
        {"%@ apps", {7}, "7 apps"},
        {"%9$@ end", {"a"}, " end"},
        {"%f %x %", {1}, "%f %x %"},
        {"no placeholders", {}, "no placeholders"},
    };
    for (const auto& c : cases) EXPECT_EQ(TilioL10n::format(c.text, c.arguments), c.expected) << c.text;
}

TEST_F(TilioL10nTest, ATranslationWithOtherPlaceholdersIsNotUsed) {
    // The first translation adds placeholders and the second drops them, so both fall back to the
    // formatted key; the third only reorders its two with positions and is used.
    useTables({{"ja", "\"Uninstall %@\" = \"%@ %@ %d をアンインストール\";\n"
                      "\"Uninstalled %@\" = \"アンインストールしました\";\n"
                      "\"Tilio Version %@ (%@)\" = \"(%2$@) %1$@\";"}});
    EXPECT_EQ(TilioL10n::localizedFormat("Uninstall %@", {"Notes"}, "japanese"), "Uninstall Notes");
    EXPECT_EQ(TilioL10n::localizedFormat("Uninstalled %@", {"Notes"}, "japanese"), "Uninstalled Notes");
    // Each of the two rejected translations leaves one log line.
    EXPECT_EQ(logLines.size(), 2u);
    EXPECT_EQ(TilioL10n::localizedFormat("Tilio Version %@ (%@)", {"1.0", "7"}, "japanese"), "(7) 1.0");
}

// Clearing the override makes TilioL10n find the tables in the source tree, listing all three
// languages in this order.
TEST_F(TilioL10nTest, TablesAreFoundInTheSourceTreeWithoutAnOverride) {
    TilioL10n::setResourceDirectory({});
    EXPECT_TRUE(fs::exists(TilioL10n::resourceDirectory() / "zh-Hans.lproj" / "Localizable.strings"));
    EXPECT_EQ(TilioL10n::availableLocalizations(), (std::vector<std::string>{"en", "zh-Hans", "ja"}));
    EXPECT_EQ(TilioL10n::localizedString(TilioL10nKey::cancel, "simplifiedChinese"), "取消");
}
