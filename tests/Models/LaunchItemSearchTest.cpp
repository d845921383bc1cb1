#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Models/LaunchItemSearch.hpp"
#include "Platform/Text/TextServices.hpp"

#include <unicode/utf8.h>

using namespace tilio;

namespace {

struct ScoreCase {
    const char* term;
    const char* token;
    std::optional<std::int64_t> expected;
    bool fuzzy = true;
    bool substring = true;
};

LaunchItem named(std::string displayName) {
    LaunchItem item;
    item.displayName = std::move(displayName);
    return item;
}

LaunchItemSearchQuery query(const std::string& typed) {
    return LaunchItemSearchQuery::fromNormalizedText(normalizedSearchText(typed));
}

}  // namespace

TEST(LaunchItemSearch, ScoresOneTermAgainstOneTokenStepByStep) {
    const std::vector<ScoreCase> cases = {
        // exact and prefix
        {"safari", "safari", 0},
        {"safari", "sa", 8},
        {"safari", "s", 9},  // prefix wins over initials
        {"a very long application name", "a", 16},  // length difference capped at 12
        // initials: equal, then prefix of longer initials
        {"sound recorder", "sr", 10},
        {"sound recorder", "s", 16},  // prefix comes first although initials would give 15
        {"digital color meter", "dc", 15},
        // subsequence: gaps and length difference
        {"safari", "sfr", 33},
        {"safari", "safri", 30},  // not an edit-distance score
        {"notes", "nte", 31},
        // substring: first characters differ
        {"safari", "fari", 60},
        {"safari", "afari", 58},
        {"sound recorder", "rec", 73},
        {"safari", "ari", 62},  // a subsequence test would need equal first characters
        // bounded edit distance: limit 1 below six characters, 2 from six on
        {"safari", "safary", 80},
        {"safari", "dafari", 80},
        {"calculator", "calcualtor", 88},
        {"test", "tset", std::nullopt},  // distance 2 over the limit 1
        {"notes", "nxtes", 80},
        {"ab", "xb", std::nullopt},   // two-character tokens never reach the edit distance
        {"s", "sx", std::nullopt},    // not a prefix, too short for the edit distance
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnop", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnoq", std::nullopt},
        // groups without fuzzy and substring matching
        {"safari", "sfr", std::nullopt, false, false},
        {"safari", "fari", std::nullopt, false, false},
        {"safari", "safary", std::nullopt, false, false},
        {"safari", "saf", 7, false, false},
        {"sound recorder", "sr", 10, false, false},
        // user-perceived characters: a decomposed accent is one character, equal to the precomposed one
        {"cafe\xCC\x81", "caf\xC3\xA9", 0},
        {"\xE5\xBE\xAE\xE4\xBF\xA1", "\xE5\xBE\xAE", 5},  // 微信 / 微
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" "app", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " / " + c.token);
        EXPECT_EQ(tilioSearchScore(c.term, c.token, c.fuzzy, c.substring), c.expected);
    }
}

// Terms are kept in 16-bit characters where they fit and in 32-bit ones
// otherwise (characters beyond the basic plane, characters of several code
// points, very long terms): every step scores the same either way, also
// once the terms are copied into another group.
TEST(LaunchItemSearch, TermsOfWideCharactersScoreAsOthers) {
    const std::string ext = "\xF0\xA0\x80\x80", ext2 = "\xF0\xA0\x80\x81";  // two ideographs beyond the basic plane
    const std::string coder = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";  // one character of three code points
    const std::vector<std::string> terms{ext + ext2 + " app", "app " + ext + ext2, "a" + ext + "b" + ext2 + "c",
                                         coder + "app", "apps",  "bapp", ext + "pp", std::string(70000, 'a'),
                                         std::string(70000, 'a') + " b" + ext};
    const std::vector<std::string> tokens{ext,        ext + ext2, ext2,  "a",         "ap",   "app",  "pp",
                                          "a" + ext + "b", "a" + ext + "x", ext + ext2 + "x", "bc", "aaa", "ab" + ext,
                                          "apx",      "pps"};
    struct Steps {
        bool fuzzy, substring;
    };
    std::size_t matched = 0;
    SearchTermGroup copied, piece;
    const auto group = prepareSearchTerms(terms);
    ASSERT_EQ(group.size(), terms.size());
    copied.append(group);
    copied.append(group);
    piece.append(group, 1, group.size() - 1);
    for (std::size_t t = 0; t < terms.size(); ++t) {
        SCOPED_TRACE("term " + std::to_string(t));
        const auto prepared = SearchCharacters::make(terms[t]);
        for (const SearchTermGroup* other : {&group, static_cast<const SearchTermGroup*>(&copied)}) {
            EXPECT_EQ(other->characters(t), prepared.characters);
            EXPECT_EQ(other->initials(t), prepared.initials);
        }
        EXPECT_EQ(copied.characters(t + terms.size()), prepared.characters);
        if (t > 0) {
            EXPECT_EQ(piece.characters(t - 1), prepared.characters);
        }
        for (const auto& token : tokens)
            for (const auto steps : {Steps{true, true}, Steps{false, false}, Steps{true, false}}) {
                SCOPED_TRACE(token);
                const auto expected = tilioSearchScore(terms[t], token, steps.fuzzy, steps.substring);
                const auto found = match(query(token), group, t, 1, 0, steps.fuzzy, steps.substring);
                EXPECT_EQ(found ? std::optional(found->score) : std::nullopt, expected);
                const auto again = match(query(token), copied, t + terms.size(), 1, 0, steps.fuzzy, steps.substring);
                EXPECT_EQ(again, found);
                matched += expected.has_value();
            }
    }
    EXPECT_GT(matched, 40u);
    // The best score over a group of both kinds.
    EXPECT_EQ(match(query("app"), group, 0, group.size(), 0, true, true), LaunchItemSearchMatch{5});  // apps
    EXPECT_EQ(match(query(ext + ext2), group, 0, group.size(), 0, false, false), LaunchItemSearchMatch{4 + 4});
}

// An item's primary and localised runs share the terms they have in common
// and hold the same terms, so score the same, as groups made on their own.
TEST(LaunchItemSearch, GroupsOfAnItemShareTheirCommonTermsAndScoreAsApart) {
    using Texts = std::vector<std::string_view>;
    struct Case {
        Texts primary, localized, metadata;
        std::size_t shared;
    };
    const std::vector<Case> cases{
        {{"Sound Recorder", "Sound Recorder"}, {"Sound Recorder", "Tonaufnahme"}, {"com.example.sound"}, 3},
        {{"Memo", "Notes"}, {"NOTES", "Notizen"}, {}, 1},  // equal once normalised
        {{"Caf\xC3\xA9 Studio"}, {"Cafe\xCC\x81 Studio", "Studio"}, {"com.example.studio"}, 3},
        {{"Mail"}, {}, {"com.example.mail"}, 0},
        {{"Mail"}, {"Post"}, {}, 0},
        {{"Atlas Code"}, {"Code Atlas"}, {"atlas.code"}, 2},  // the tokens only
    };
    const std::vector<std::string> queries{"s", "so", "sound rec", "ton", "notes", "noti", "memo", "cafe", "studio c",
                                           "mail", "post", "com", "example", "atlas", "code atlas", "xyz", "notse"};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        const auto& item = cases[c];
        SearchTermPreparer preparer("en-US");
        SearchTermGroup shared;
        shared.add(SearchCharacters::make("already here"));
        const auto runs = preparer.appendGroups(shared, item.primary, item.localized, item.metadata);
        std::array<SearchTermGroup, 3> apart;
        for (std::size_t g = 0; g < 3; ++g)
            appendSearchTerms(apart[g], g == 0 ? item.primary : g == 1 ? item.localized : item.metadata, "en-US");
        EXPECT_EQ(runs[0].first, 1u);
        EXPECT_EQ(shared.size(), 1 + apart[0].size() + apart[1].size() + apart[2].size() - item.shared);
        for (std::size_t g = 0; g < 3; ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            const auto termsOf = [](const SearchTermGroup& group, std::size_t first, std::size_t count) {
                std::vector<std::vector<std::uint32_t>> terms;
                for (std::size_t t = first; t < first + count; ++t) terms.push_back(group.characters(t));
                std::sort(terms.begin(), terms.end());
                return terms;
            };
            ASSERT_EQ(termsOf(shared, runs[g].first, runs[g].count), termsOf(apart[g], 0, apart[g].size()));
            EXPECT_EQ(shared.mask(runs[g].first, runs[g].count), apart[g].mask(0, apart[g].size()));
            EXPECT_EQ(shared.leadMask(runs[g].first, runs[g].count), apart[g].leadMask(0, apart[g].size()));
            for (const auto& typed : queries)
                for (bool fuzzy : {true, false}) {
                    SCOPED_TRACE(typed);
                    EXPECT_EQ(match(query(typed), shared, runs[g].first, runs[g].count, 0, fuzzy, fuzzy),
                              match(query(typed), apart[g], 0, apart[g].size(), 0, fuzzy, fuzzy));
                }
        }
    }
}

TEST(LaunchItemSearch, SubsequenceAndEditDistanceOnTheirOwn) {
    EXPECT_EQ(tilioSubsequenceScore("safari", "sfr"), 5);
    EXPECT_EQ(tilioSubsequenceScore("safari", "x"), std::nullopt);
    EXPECT_EQ(tilioSubsequenceScore("a" + std::string(40, 'x') + "b", "ab"), 24 + 12);  // both parts capped

    EXPECT_EQ(tilioEditDistance("kitten", "sitting", 3), 3);
    EXPECT_EQ(tilioEditDistance("kitten", "sitting", 2), std::nullopt);
    EXPECT_EQ(tilioEditDistance("", "ab", 2), 2);
    EXPECT_EQ(tilioEditDistance("", "abc", 2), std::nullopt);
    EXPECT_EQ(tilioEditDistance("abc", "", 3), 3);
    EXPECT_EQ(tilioEditDistance("ab", "ba", 1), std::nullopt);  // no transposition
    EXPECT_EQ(tilioEditDistance("abcdef", "abcxyz", 2), std::nullopt);
}

TEST(LaunchItemSearch, TokensSplitAtSpacePunctuationAndSymbolsOnly) {
    EXPECT_EQ(tilioSearchTokens("Sound Recorder"), (std::vector<std::string>{"Sound", "Recorder"}));
    EXPECT_EQ(tilioSearchTokens("com.apple.Safari"), (std::vector<std::string>{"com", "apple", "Safari"}));
    EXPECT_EQ(tilioSearchTokens("  Visual-Studio+Code 2022 (x64)$ "),
              (std::vector<std::string>{"Visual", "Studio", "Code", "2022", "x64"}));
    EXPECT_EQ(tilioSearchTokens("Mp3Tag\xE3\x80\x80Ü"), (std::vector<std::string>{"Mp3Tag", "Ü"}));  // ideographic space
    EXPECT_TRUE(tilioSearchTokens("...!? +").empty());
    EXPECT_EQ(tilioSearchInitials("digital color meter"), "dcm");
    EXPECT_EQ(tilioSearchInitials("--"), "");
    EXPECT_EQ(uniquedPreservingOrder({"b", "a", "b", "cafe\xCC\x81", "caf\xC3\xA9"}),
              (std::vector<std::string>{"b", "a", "cafe\xCC\x81"}));
}

TEST(LaunchItemSearch, TermGroupsListEachTextFollowedByItsTokens) {
    auto item = named("Sound Recorder");
    item.bundleName = "Sound Recorder";
    EXPECT_EQ(primaryNameSearchTerms(item), (std::vector<std::string>{"Sound Recorder", "Sound", "Recorder",
                                                                      "Sound Recorder", "Sound", "Recorder"}));
    item.customDisplayName = "Memo";
    EXPECT_EQ(primaryNameSearchTerms(item).front(), "Memo");
    EXPECT_TRUE(localizedNameSearchTerms(item).empty());
    EXPECT_TRUE(metadataSearchTerms(item).empty());
    item.bundleIdentifier = "com.example.memo";
    EXPECT_EQ(metadataSearchTerms(item), (std::vector<std::string>{"com.example.memo", "com", "example", "memo"}));
}

TEST(LaunchItemSearch, QueryNormalisationFoldsCaseDiacriticsAndWidth) {
    EXPECT_EQ(normalizedSearchText("  SA\n"), "sa");
    EXPECT_EQ(normalizedSearchText("Caf\xC3\xA9"), "cafe");
    EXPECT_EQ(normalizedSearchText("\xEF\xBC\xB3\xEF\xBD\x81\xEF\xBD\x86"), "saf");  // full-width Ｓａｆ
    EXPECT_EQ(query("  Sound   REC ").tokens, (std::vector<std::string>{"sound", "rec"}));
}

TEST(LaunchItemSearch, WholeQueryNeedsEveryTokenAndSumsTheBestScores) {
    auto recorder = named("Sound Recorder");
    recorder.bundleName = "Sound Recorder";
    const auto primary = primaryNameSearchTerms(recorder);
    EXPECT_EQ(match(query("sound rec"), primary, 0, true, true), LaunchItemSearchMatch{9});
    EXPECT_EQ(match(query("S"), primary, 0, true, true), LaunchItemSearchMatch{8});
    EXPECT_EQ(match(query("rec x"), primary, 0, true, true), std::nullopt);

    auto german = named("Sound Recorder");
    german.localizedDisplayNames = std::vector<std::string>{"Sound Recorder", "Tonaufnahme"};
    EXPECT_EQ(match(query("ton"), localizedNameSearchTerms(german), 32, false, false), LaunchItemSearchMatch{44});

    EXPECT_EQ(match(query("a"), std::vector<std::string>{}, 32, false, false), std::nullopt);
    EXPECT_EQ(match(query("a"), std::vector<std::string>{"  ", "\n"}, 0, true, true), std::nullopt);
    // Repeats after normalisation are scored once and order does not matter.
    using Terms = std::vector<std::string>;
    EXPECT_EQ(match(query("mail"), Terms{"MAIL", "Mail", "mail app"}, 0, true, true),
              match(query("mail"), Terms{"mail app", "mail"}, 0, true, true));
    EXPECT_EQ(match(query("x"), std::vector<std::string>{"x"}, 120, false, false), LaunchItemSearchMatch{120});
}

// Each code point of the basic plane among characters that stand alone: where
// the quick walk takes it for a character of its own, the cluster rules agree.
TEST(LaunchItemSearch, CharacterEndsAreClusterEndsForEveryCodePoint) {
    const auto utf8 = [](char32_t c) {
        std::string text;
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
        return text;
    };
    // a, é, ж, か, 微, LF, en dash
    const std::vector<std::string> neighbours = {"a", "\xC3\xA9", "\xD0\xB6", "\xE3\x81\x8B", "\xE5\xBE\xAE",
                                                 "\n", "\xE2\x80\x93"};
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto character = utf8(c);
        std::string text = character + character;
        for (const auto& neighbour : neighbours) text += neighbour + character;
        ASSERT_EQ(searchCharacterEnds(text), TextServices::graphemeEnds(text)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
    EXPECT_EQ(searchCharacterEnds("e\xCC\x81" "a"), (std::vector<std::uint32_t>{3, 4}));  // a decomposed é
}

// Names are normalised a code point at a time where that gives what the whole
// text gives: every code point of the basic plane, next to letters, spaces and
// itself, under locales with and without casing of their own.
TEST(LaunchItemSearch, PreparedTermsAreNormalisedAsWholeTextsForEveryCodePoint) {
    const auto utf8 = [](char32_t c) {
        char bytes[U8_MAX_LENGTH];
        std::int32_t size = 0;
        U8_APPEND_UNSAFE(bytes, size, c);
        return std::string(bytes, static_cast<std::size_t>(size));
    };
    for (const char* locale : {"en-US", "el", "tr"}) {
        SearchTermPreparer preparer(locale);
        SearchTermGroup group;
        for (char32_t c = 1; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const auto character = utf8(c);
            // ... É ... ж ... 微, and the code point at both ends
            for (const auto& text : {" Ae" + character + character + "\xC3\x89" + character + "\xD0\xB6 " + character +
                                         "\xE5\xBE\xAE ",
                                     character + "x" + character}) {
                const auto size = group.size();
                preparer.appendTerms(group, {text});
                const auto whole = normalizedSearchText(text, locale);
                ASSERT_EQ(group.size(), size + (whole.empty() ? 0 : 1)) << locale << " U+" << std::hex << +c;
                if (whole.empty()) continue;
                const auto expected = SearchCharacters::make(whole);
                ASSERT_EQ(group.characters(size), expected.characters)
                    << locale << " U+" << std::hex << +c;
            }
        }
    }
}
