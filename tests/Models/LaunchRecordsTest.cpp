/*
 * Tests for the launch records: `LaunchPage::rootItems`, equality and hashing of `LaunchItem` and
 * `LaunchPage`, and the JSON form of items and of the whole `TilioData` document. The encoding
 * tests check which keys are written in each date form, what decoding accepts (nulls, extra keys,
 * lower-case ids, integral reals), and that ISO dates keep whole seconds only. A 128-item page
 * covering every combination of optionals checks that the streamed `encode` gives exactly the text
 * `JsonWriter` makes from `toJson`. The same page checks that `decode` reads it back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Models/TilioData.hpp"
#include "Platform/Text/JsonWriter.hpp"

using namespace tilio;
using nlohmann::json;

namespace {

// Sets every field an item must have and leaves each optional absent; `addedAt` is a whole number,
// so it survives the whole-second ISO form.
LaunchItem makeItem(std::string name, std::int64_t sortIndex) {
    LaunchItem item;
    item.id = Uuid::random();
    item.displayName = name;
    item.subtitle = "Applications";
    item.url = "file:///Applications/" + name + ".app/";
    item.sourcePath = "/Applications/" + name + ".app";
    item.sortIndex = sortIndex;
    item.addedAt = Date{700000000.0};
    return item;
}

std::vector<std::string> names(const std::vector<LaunchItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.displayName);
    return out;
}

}  // namespace

// Visible parentless items are A(1), B(0), C(1) and F(2); hiddenRoot is hidden, and both members
// have a parent. A stable sort by sortIndex puts B first, then A and C in list order, then F.
TEST(LaunchPage, RootItemsKeepVisibleParentlessItemsInStableSortIndexOrder) {
    // List order A(1) B(0) C(1), a hidden root, a folder F(2) whose only member is hidden,
    // a visible member of F: roots are B A C F.
    LaunchPage page;
    auto folder = makeItem("F", 2);
    folder.kind = LaunchItemKind::folder;
    auto hiddenMember = makeItem("hiddenMember", 0);
    hiddenMember.parentID = folder.id;
    hiddenMember.isHidden = true;
    auto member = makeItem("member", 1);
    member.parentID = folder.id;
    auto hiddenRoot = makeItem("hiddenRoot", 0);
    hiddenRoot.isHidden = true;
    page.items = {makeItem("A", 1), member, makeItem("B", 0), hiddenRoot, makeItem("C", 1), folder, hiddenMember};
    EXPECT_EQ(names(page.rootItems()), (std::vector<std::string>{"B", "A", "C", "F"}));
    // An empty page yields no roots.
    EXPECT_TRUE(LaunchPage{}.rootItems().empty());
}

TEST(LaunchItem, EveryFieldTakesPartInEqualityAndEqualRecordsHashEqual) {
    const LaunchItem base = makeItem("Notes", 0);
    // Each entry changes one field, so 18 fields are covered.
    std::vector<std::function<void(LaunchItem&)>> changes = {
        [](LaunchItem& i) { i.id = Uuid::random(); },
        [](LaunchItem& i) { i.kind = LaunchItemKind::folder; },
        [](LaunchItem& i) { i.displayName += "x"; },
        [](LaunchItem& i) { i.subtitle += "x"; },
        [](LaunchItem& i) { i.url += "x"; },
        [](LaunchItem& i) { i.bundleIdentifier = ""; },
        [](LaunchItem& i) { i.bundleName = "n"; },
        [](LaunchItem& i) { i.localizedDisplayNames = std::vector<std::string>{}; },
        [](LaunchItem& i) { i.applicationCategory = "c"; },
        [](LaunchItem& i) { i.version = "1"; },
        [](LaunchItem& i) { i.customDisplayName = "c"; },
        [](LaunchItem& i) { i.sourcePath += "x"; },
        [](LaunchItem& i) { i.isHidden = true; },
        [](LaunchItem& i) { i.sortIndex = 9; },
        [](LaunchItem& i) { i.addedAt = i.addedAt.addingSeconds(0.001); },
        [](LaunchItem& i) { i.lastOpenedAt = i.addedAt; },
        [](LaunchItem& i) { i.openCount = 1; },
        [](LaunchItem& i) { i.parentID = Uuid::random(); },
    };
    // The set starts with the base hash; reaching 19 distinct hashes needs every changed item to
    // hash apart from the base and from each other.
    std::unordered_set<std::size_t> hashes{std::hash<LaunchItem>{}(base)};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        LaunchItem changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
        hashes.insert(std::hash<LaunchItem>{}(changed));
    }
    EXPECT_EQ(hashes.size(), changes.size() + 1) << "a field is left out of the hash";

    LaunchItem copy = base;
    EXPECT_EQ(std::hash<LaunchItem>{}(copy), std::hash<LaunchItem>{}(base));
    LaunchPage page{Uuid::random(), 0, {base}};
    LaunchPage samePage = page;
    EXPECT_EQ(std::hash<LaunchPage>{}(page), std::hash<LaunchPage>{}(samePage));
    // A change inside an item must reach both the page's equality and its hash.
    samePage.items[0].openCount = 5;
    EXPECT_NE(page, samePage);
    EXPECT_NE(std::hash<LaunchPage>{}(page), std::hash<LaunchPage>{}(samePage));
}

TEST(LaunchItem, WritesAlwaysPresentKeysAndOnlyThePresentOptionals) {
    LaunchItem item = makeItem("Notes", 4);
    // nlohmann objects iterate in key order, so the list below is sorted and checks which keys are
    // written, not the order they are written in.
    json bare = item.toJson(JsonDateEncoding::secondsSinceReferenceDate);
    std::vector<std::string> keys;
    for (auto it = bare.begin(); it != bare.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"addedAt", "displayName", "id", "isHidden", "kind", "openCount",
                                              "sortIndex", "sourcePath", "subtitle", "url"}));
    // The seconds form writes the stored value as a plain number.
    EXPECT_EQ(bare["addedAt"], json(700000000.0));

    item.bundleIdentifier = "com.example.notes";
    item.localizedDisplayNames = std::vector<std::string>{"b", "a"};
    item.lastOpenedAt = Date{700000123.75};
    item.parentID = Uuid::random();
    json full = item.toJson(JsonDateEncoding::iso8601);
    // The 10 keys written every time plus the 4 optionals just set.
    EXPECT_EQ(full.size(), 14u);
    // The ISO form writes the same date as text.
    EXPECT_EQ(full["addedAt"], "2023-03-08T20:26:40Z");
    EXPECT_EQ(full["localizedDisplayNames"], json({"b", "a"}));
    EXPECT_EQ(full["parentID"], item.parentID->toString());
}

TEST(LaunchItem, DecodingToleratesNullOptionalsExtraKeysLowerCaseUuidsAndIntegralNumbers) {
    LaunchItem item = makeItem("Notes", 4);
    // A negative, fractional date must round-trip in the seconds form.
    item.lastOpenedAt = Date{-5.5};
    json object = item.toJson(JsonDateEncoding::secondsSinceReferenceDate);
    object["bundleIdentifier"] = nullptr;
    object["lastOpenedAt"] = -5.5;
    object["somethingNew"] = {1, 2, 3};
    // An integral real must be read as the integer 4.
    object["sortIndex"] = 4.0;
    std::string id = item.id.toString();
    // Lower-cases the id text; equality after decoding means the id is read without regard to
    // case.
    for (auto& c : id) c = static_cast<char>(std::tolower(c));
    object["id"] = id;

    auto decoded = LaunchItem::fromJson(object, JsonDateEncoding::secondsSinceReferenceDate);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    // The null `bundleIdentifier` reads as absent, as in the original item, and the unknown key is
    // ignored.
    EXPECT_EQ(*decoded, item);
}

TEST(LaunchItem, BackupDatesAreWholeSecondIsoTextAndNumbersAreRefused) {
    LaunchItem item = makeItem("Notes", 0);
    item.addedAt = Date{700000000.9};
    json object = item.toJson(JsonDateEncoding::iso8601);
    auto decoded = LaunchItem::fromJson(object, JsonDateEncoding::iso8601);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    // The fraction is dropped, not rounded: .9 comes back as .0.
    EXPECT_EQ(decoded->addedAt, Date{700000000.0});

    // In the ISO form a numeric date is refused, and so is text with fractional seconds.
    object["addedAt"] = 700000000;
    EXPECT_FALSE(LaunchItem::fromJson(object, JsonDateEncoding::iso8601).ok());
    object["addedAt"] = "2023-03-08T20:26:40.5Z";
    EXPECT_FALSE(LaunchItem::fromJson(object, JsonDateEncoding::iso8601).ok());
}

TEST(TilioData, DecodeFailureNamesWhereTheDocumentWentWrong) {
    LaunchPage page{Uuid::random(), 0, {makeItem("A", 0), makeItem("B", 1)}};
    json document = TilioData{{page}}.toJson(JsonDateEncoding::secondsSinceReferenceDate);
    // Removes a required key from the second item of the first page.
    document["pages"][0]["items"][1].erase("openCount");
    auto decoded = TilioData::fromJson(document, JsonDateEncoding::secondsSinceReferenceDate);
    ASSERT_FALSE(decoded.ok());
    // The message names the path from the outside in, with each step joined by ": ".
    EXPECT_EQ(decoded.error().message, "pages[0]: items[1]: \"openCount\" is missing");
}

TEST(TilioData, StreamedEncodingMatchesTheDocumentWriterForEveryFieldCombination) {
    // Items with each optional present or absent, in both date forms.
    LaunchPage page{Uuid::random(), 3, {}};
    // Each of 7 bits sets optionals: mask 4 gives localized names {"x","y"}, mask 12 (4|8) gives
    // an empty list, and mask 8 alone adds nothing, since bit 4 is unset.
    for (int mask = 0; mask < 128; ++mask) {
        LaunchItem item = makeItem("App/" + std::to_string(mask), mask);
        if (mask & 1) item.bundleIdentifier = "com.example.a";
        if (mask & 2) item.bundleName = "A";
        if (mask & 4) item.localizedDisplayNames = mask & 8 ? std::vector<std::string>{} : std::vector<std::string>{"x", "y"};
        if (mask & 16) item.applicationCategory = "c";
        if (mask & 32) item.version = "1.0";
        if (mask & 64) {
            // Quotes and a newline make both encoders escape.
            item.customDisplayName = "\"quoted\"\n";
            // Gives fractional dates, e.g. mask 65 gives -16.25.
            item.lastOpenedAt = Date{-0.25 * mask};
            item.parentID = Uuid::random();
        }
        page.items.push_back(item);
    }
    for (auto dates : {JsonDateEncoding::secondsSinceReferenceDate, JsonDateEncoding::iso8601}) {
        // A second page with no items and a negative sortIndex covers the empty-array case.
        TilioData data{{page, LaunchPage{Uuid::random(), -1, {}}}};
        std::string streamed = data.encode(dates);
        // The streamed encoder must match, byte for byte, the writer's text for the document tree.
        EXPECT_EQ(streamed, JsonWriter::write(data.toJson(dates)));
        auto decoded = TilioData::decode(streamed, dates);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        // Only the seconds form is compared whole, because ISO drops fractions such as -16.25.
        if (dates == JsonDateEncoding::secondsSinceReferenceDate) {
            EXPECT_EQ(*decoded, data);
        }
    }
    // Even with no pages, the exact text, blank line inside the empty array included, must match.
    EXPECT_EQ(TilioData{}.encode(), "{\n  \"pages\" : [\n\n  ]\n}");
}
