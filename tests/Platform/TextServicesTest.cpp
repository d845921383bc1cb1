/*
 * Tests TextServices, the program's locale-aware text functions: choosing the current locale from
 * environment variables, folding case, diacritics and width, lower-casing by locale, trimming,
 * splitting grapheme clusters, normalising, and the file-browser style comparison with its sort
 * keys. LocaleEnvironment clears LC_ALL, LC_COLLATE and LANG for the length of a scope and
 * restores them afterwards, so cases that read the current locale start from a known state. The
 * last test runs the same calls on six threads and expects what the main thread produced.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Text/TextServices.hpp"

using namespace tilio;

namespace {

// Sets locale variables for one test and puts the previous values back.
class LocaleEnvironment {
public:
    // Values are saved in the order of names, so saved_[i] matches names[i] in the destructor; a
    // variable that was unset is saved as nullopt and is left unset on restore.
    LocaleEnvironment() {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            // Overwrite is 1, so a value set during the test is replaced by the saved one.
            if (saved_[i]) ::setenv(names[i], saved_[i]->c_str(), 1);
            else ::unsetenv(names[i]);
        }
    }
    // Changes the process-wide environment; the tests call it only from their own thread and never
    // while the worker threads of the last test run.
    void set(const char* name, const char* value) { ::setenv(name, value, 1); }

private:
    static constexpr const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

// The flags are ordered case, diacritics, width, as the expected results of caseOnly,
// diacriticsOnly and widthOnly show.
constexpr TextServices::FoldOptions all{true, true, true};
constexpr TextServices::FoldOptions caseOnly{true, false, false};
constexpr TextServices::FoldOptions diacriticsOnly{false, true, false};
constexpr TextServices::FoldOptions widthOnly{false, false, true};

}  // namespace

// LC_ALL takes precedence over LC_COLLATE, which takes precedence over LANG; the encoding after
// '.' and the modifier after '@' are dropped, '_' becomes '-', and C, C.UTF-8, POSIX or no setting
// at all give en-US.
TEST(TextServices, CurrentLocaleComesFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        const char* expected;
    };
    for (const auto& c : {
             Case{nullptr, nullptr, nullptr, "en-US"},
             Case{nullptr, nullptr, "de_DE.UTF-8", "de-DE"},
             Case{nullptr, nullptr, "zh_CN.UTF-8", "zh-CN"},
             Case{nullptr, nullptr, "sr_RS@latin", "sr-RS"},
             Case{nullptr, nullptr, "ja", "ja"},
             Case{nullptr, nullptr, "C", "en-US"},
             Case{nullptr, nullptr, "C.UTF-8", "en-US"},
             Case{nullptr, nullptr, "POSIX", "en-US"},
             Case{nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr-FR"},
             Case{"ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "ja-JP"},
             Case{"", "", "tr_TR.UTF-8", "tr-TR"},  // empty counts as unset
         }) {
        // A fresh environment for each case is destroyed at the end of its iteration, so one
        // case's settings never carry over to the next.
        LocaleEnvironment environment;
        if (c.lcAll) environment.set("LC_ALL", c.lcAll);
        if (c.lcCollate) environment.set("LC_COLLATE", c.lcCollate);
        if (c.lang) environment.set("LANG", c.lang);
        EXPECT_EQ(TextServices::currentLocale(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCollate ? c.lcCollate : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// fold takes an explicit locale, so none of these cases read the environment; half-width kana
// become full-width, and width folding alone keeps the voiced mark joined to its kana.
TEST(TextServices, FoldingIgnoresCaseDiacriticsAndWidth) {
    struct Case {
        const char* text;
        TextServices::FoldOptions options;
        const char* expected;
    };
    for (const auto& c : {
             Case{"Café", all, "cafe"},
             Case{"ÉCOLE Ñandú", all, "ecole nandu"},
             Case{"Cafe\u0301", all, "cafe"},  // decomposed accent
             Case{"Ｆｕｌｌ　Ｗｉｄｔｈ１２", all, "full width12"},
             Case{"ｅ", all, "e"},
             Case{"Straße", all, "strasse"},
             Case{"ΣΊΣΥΦΟΣ", all, "σισυφοσ"},
             Case{"日本語 中文", all, "日本語 中文"},
             Case{"한글 앱", all, "한글 앱"},
             Case{"ｶﾀｶﾅ", all, "カタカナ"},
             Case{"ｶﾞｷﾞ", widthOnly, "ガギ"},  // half-width voiced marks join their kana
             Case{"ｶﾞｷﾞ", all, "カキ"},
             Case{"ガギ", all, "カキ"},
             Case{"ＡＢＣ", widthOnly, "ABC"},
             Case{"Ñandú", diacriticsOnly, "Nandu"},
             Case{"ÀÉ", caseOnly, "àé"},
             Case{"Safari", TextServices::FoldOptions{false, false, false}, "Safari"},
             Case{"Bad\xFF\xC3", all, "bad\uFFFD\uFFFD"},  // file names need not be valid UTF-8
         }) {
        EXPECT_EQ(TextServices::fold(c.text, c.options, "en-US"), c.expected) << c.text;
    }
    EXPECT_EQ(TextServices::fold("DİŞ DIŞ", caseOnly, "tr-TR"), "diş dış");
    EXPECT_EQ(TextServices::fold("İ I\u0307", all, "tr"), "i i");
}

// lowercased changes only case and keeps accents; under en-US it turns İ into i plus a combining
// dot above, the full Unicode lower-case mapping, while tr-TR gives a plain i.
TEST(TextServices, LowerCasingFollowsTheLocale) {
    struct Case {
        const char* text;
        const char* locale;
        const char* expected;
    };
    for (const auto& c : {Case{"ÀB Safari", "en-US", "àb safari"}, Case{"ΟΔΟΣ", "el", "οδος"},
                          Case{"ISTANBUL", "tr-TR", "ıstanbul"}, Case{"İstanbul", "tr-TR", "istanbul"},
                          Case{"İ", "en-US", "i\u0307"}}) {
        EXPECT_EQ(TextServices::lowercased(c.text, c.locale), c.expected) << c.text << " " << c.locale;
    }
}

TEST(TextServices, TrimmingRemovesUnicodeWhiteSpaceAndLineBreaksAtBothEnds) {
    // Trimming follows Unicode white space, so the ideographic space, the no-break space and the
    // line separator go at the ends while the double space inside stays.
    EXPECT_EQ(TextServices::trimmed(" \t\r\n Sound  Recorder\u3000\u00A0\u2028"), "Sound  Recorder");
    EXPECT_EQ(TextServices::trimmed("\u3000 \n"), "");
    EXPECT_EQ(TextServices::trimmed(""), "");
    EXPECT_EQ(TextServices::trimmed("\u200Bx"), "\u200Bx");  // a zero-width space is not white space
}

// Clusters are user-perceived characters: CR LF stays one cluster, and combining marks, skin-tone
// modifiers, joiner sequences, pairs of regional indicators and conjoining Hangul jamo join into
// one; bytes that are not valid UTF-8 are kept as clusters of their own, as the last case lists.
TEST(TextServices, GraphemeClustersAreUserPerceivedCharacters) {
    struct Case {
        const char* text;
        std::vector<std::string> clusters;
    };
    for (const auto& c : {
             Case{"", {}},
             Case{"abc", {"a", "b", "c"}},
             Case{"a\r\nb", {"a", "\r\n", "b"}},
             Case{"e\u0301x", {"e\u0301", "x"}},
             Case{"👍🏽!", {"👍🏽", "!"}},
             Case{"🇯🇵🇫🇷", {"🇯🇵", "🇫🇷"}},
             Case{"👨‍👩‍👧 ok", {"👨‍👩‍👧", " ", "o", "k"}},
             Case{"\u1112\u1161\u11AB\uD55C", {"\u1112\u1161\u11AB", "\uD55C"}},  // conjoining jamo, then a syllable
             Case{"ｶﾞ", {"ｶﾞ"}},
             Case{"a\xFF\xE6\x97" "b", {"a", "\xFF", "\xE6\x97", "b"}},
         }) {
        EXPECT_EQ(TextServices::graphemeClusters(c.text), c.clusters) << c.text;
        // graphemeCount has to agree with the length of the cluster list, including 0 for the
        // empty string.
        EXPECT_EQ(TextServices::graphemeCount(c.text), c.clusters.size()) << c.text;
    }
}

// nfc composes and nfd decomposes; canonicallyEqual compares canonical forms, so the angstrom sign
// equals A with a combining ring, while a difference in width or a missing accent does not compare
// equal.
TEST(TextServices, NormalisationFormsAndCanonicalEquality) {
    EXPECT_EQ(TextServices::nfc("e\u0301"), "\u00E9");
    EXPECT_EQ(TextServices::nfd("\u00E9"), "e\u0301");
    EXPECT_EQ(TextServices::nfc("\u212B"), "\u00C5");  // the angstrom sign
    EXPECT_TRUE(TextServices::canonicallyEqual("Cafe\u0301", "Caf\u00E9"));
    EXPECT_TRUE(TextServices::canonicallyEqual("\u212B", "A\u030A"));
    EXPECT_FALSE(TextServices::canonicallyEqual("cafe", "caf\u00E9"));
    EXPECT_FALSE(TextServices::canonicallyEqual("ｅ", "e"));  // width is not canonical
}

// Every ordered pair of the sorted list is checked: compare must return exactly -1, 0 or 1, and
// comparing sort keys with < and == must give the same answer, so sorting by key agrees with
// sorting by compare; numbers compare by value, so File 2 comes before File 10.
TEST(TextServices, StandardCompareSortsLikeAFileBrowserAndSortKeysAgree) {
    LocaleEnvironment environment;
    // Sort keys made without a locale follow the current one, so LANG is fixed for the expected
    // order.
    environment.set("LANG", "en_US.UTF-8");
    // Ascending order; neighbours must differ.
    const std::vector<std::string> sorted = {
        "1Password", "2048", "File 2",  "File 10", "file 11", "Résumé", "résumé 2", "Safari",
        "safari 3",  "Zoom", "ｚｏｏｍ２", "中文",     "日本語",
    };
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        for (std::size_t j = 0; j < sorted.size(); ++j) {
            // For i = 2 (File 2) and j = 3 (File 10), i < j gives -1.
            int expected = i < j ? -1 : i == j ? 0 : 1;
            EXPECT_EQ(TextServices::localizedStandardCompare(sorted[i], sorted[j]), expected)
                << sorted[i] << " vs " << sorted[j];
            auto ki = TextServices::localizedStandardSortKey(sorted[i]);
            auto kj = TextServices::localizedStandardSortKey(sorted[j]);
            EXPECT_EQ(ki < kj ? -1 : ki == kj ? 0 : 1, expected) << sorted[i] << " vs " << sorted[j];
        }
    }
    struct Pair {
        const char* a;
        const char* b;
        int expected;
    };
    // Case, accents and width decide only between names that are otherwise equal; Version 9.10
    // after 9.9 shows that each run of digits compares as a number, and the precomposed and
    // decomposed Café compare equal.
    for (const auto& p : {
             Pair{"apple", "Apple", -1},   // case orders only between otherwise equal names
             Pair{"Apple", "banana", -1},  // and never before letters
             Pair{"resume", "résumé", -1},
             Pair{"résumé", "resumes", -1},
             Pair{"zoom", "ｚｏｏｍ", -1},  // width, too, only breaks ties
             Pair{"Caf\u00E9", "Cafe\u0301", 0},
             Pair{"Version 9.10", "Version 9.9", 1},
         }) {
        EXPECT_EQ(TextServices::localizedStandardCompare(p.a, p.b), p.expected) << p.a << " vs " << p.b;
        // Swapping the arguments must negate the result.
        EXPECT_EQ(TextServices::localizedStandardCompare(p.b, p.a), -p.expected) << p.b << " vs " << p.a;
    }
}

// A change of LANG between calls takes effect in localizedStandardCompare, switching it to Swedish
// order and then to pinyin order.
TEST(TextServices, CollationFollowsTheLocale) {
    LocaleEnvironment environment;
    environment.set("LANG", "en_US.UTF-8");
    EXPECT_LT(TextServices::localizedStandardCompare("Ärger", "Zebra"), 0);
    EXPECT_LT(TextServices::localizedStandardCompare("上海", "北京"), 0);  // Han by radical and stroke
    environment.set("LANG", "sv_SE.UTF-8");
    EXPECT_GT(TextServices::localizedStandardCompare("Ärger", "Zebra"), 0);  // Ä after Z in Swedish
    environment.set("LANG", "zh_CN.UTF-8");
    EXPECT_LT(TextServices::localizedStandardCompare("北京", "上海"), 0);  // pinyin: bei before shang
    // A key made under a given locale ignores the current one.
    const auto key = [](const char* name, const char* locale) {
        return TextServices::localizedStandardSortKey(name, locale);
    };
    EXPECT_GT(key("Ärger", "sv-SE"), key("Zebra", "sv-SE"));
    EXPECT_LT(key("Ärger", "en-US"), key("Zebra", "en-US"));
    // With LANG set to zh_CN, a key made without a locale equals a key made for zh-CN.
    EXPECT_EQ(TextServices::localizedStandardSortKey("北京 10"), key("北京 10", "zh-CN"));
}

// The expected output is computed once on the main thread with LANG fixed, then six threads repeat
// the same 50 rounds at the same time; any result that depends on which thread ran it, or that is
// disturbed by concurrent calls, shows as a mismatch.
TEST(TextServices, ResultsAreTheSameFromManyThreads) {
    const std::vector<std::string> names = {"Café Ｎｏｉｒ", "File 10", "ｶﾞｲﾄﾞ", "Straße", "👍🏽 Likes", "日本語"};
    auto work = [&] {
        std::vector<std::string> out;
        for (int round = 0; round < 50; ++round) {
            for (const auto& name : names) {
                out.push_back(TextServices::fold(name, all, "en-US"));
                out.push_back(TextServices::localizedStandardSortKey(name));
                out.push_back(std::to_string(TextServices::graphemeCount(name)));
                out.push_back(std::to_string(TextServices::localizedStandardCompare(name, "File 9")));
            }
        }
        return out;
    };
    LocaleEnvironment environment;
    environment.set("LANG", "en_US.UTF-8");
    const auto expected = work();
    std::vector<std::vector<std::string>> results(6);
    std::vector<std::thread> threads;
    // Each lambda captures its own element of results by reference; results is sized before any
    // thread starts and is not resized, so those references stay valid until join.
    for (auto& result : results) threads.emplace_back([&] { result = work(); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}
