/*
 * Tests TilioBackupDocument's JSON form. encode must write one exact text, and decode must read it
 * back, fill optional preferences with defaults, accept only item URLs that fit their kind, and
 * refuse bad documents with a message naming the path to the fault. Every test starts from
 * sampleDocument(), encodes it, edits the parsed JSON or the raw text, then decodes. The last test
 * runs each text through both decode and decodeSlowly and requires the same document or the same
 * error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/TilioBackupDocument.hpp"
#include "Platform/Text/Base64.hpp"

using namespace tilio;

namespace {

LaunchItem application(const char* id, const char* name, std::int64_t index) {
    LaunchItem item;
    item.id = *Uuid::parse(id);
    item.kind = LaunchItemKind::application;
    item.displayName = name;
    item.subtitle = "Applications";
    item.url = std::string("file:///Applications/") + name + ".app/";
    item.bundleIdentifier = std::string("com.example.") + name;
    item.sourcePath = std::string("/Applications/") + name + ".app";
    item.sortIndex = index;
    item.addedAt = Date{786520800.75};
    return item;
}

// One page holding one item with every optional field set (lastOpenedAt, openCount, shortcut,
// wallpaper), so encoding writes each of them; exportedAt also carries a fraction (.9).
TilioBackupDocument sampleDocument() {
    TilioBackupDocument document;
    document.exportedAt = Date{787000000.9};
    document.appVersion = "1.0 (1)";
    LaunchPage page;
    page.id = *Uuid::parse("11111111-2222-3333-4444-555555555555");
    page.sortIndex = 0;
    auto notes = application("AAAAAAAA-0000-4000-8000-000000000001", "Notes", 0);
    notes.lastOpenedAt = Date{786600000};
    notes.openCount = 3;
    page.items.push_back(notes);
    document.pages.push_back(page);
    document.preferences.showLaunchPanelShortcut = TilioBackupShortcut{49, 2048};
    document.customWallpaper = TilioBackupFile{"Wallpaper-X.png", Base64::encode("png bytes")};
    return document;
}

}  // namespace

// The expected text fixes the whole output: keys sorted at each level, two-space indent, " : "
// between key and value, "/" written as "\/", and dates without fractional seconds. Preferences
// never set in sampleDocument appear with their default values, and isHidden appears as false.
TEST(TilioBackupDocument, WritesSortedKeysIsoDatesInWholeSecondsAndEscapedSlashes) {
    const std::string expected = R"json({
  "appVersion" : "1.0 (1)",
  "customWallpaper" : {
    "base64Data" : "cG5nIGJ5dGVz",
    "filename" : "Wallpaper-X.png"
  },
  "exportedAt" : "2025-12-09T19:06:40Z",
  "pages" : [
    {
      "id" : "11111111-2222-3333-4444-555555555555",
      "items" : [
        {
          "addedAt" : "2025-12-04T06:00:00Z",
          "bundleIdentifier" : "com.example.Notes",
          "displayName" : "Notes",
          "id" : "AAAAAAAA-0000-4000-8000-000000000001",
          "isHidden" : false,
          "kind" : "application",
          "lastOpenedAt" : "2025-12-05T04:00:00Z",
          "openCount" : 3,
          "sortIndex" : 0,
          "sourcePath" : "\/Applications\/Notes.app",
          "subtitle" : "Applications",
          "url" : "file:\/\/\/Applications\/Notes.app\/"
        }
      ],
      "sortIndex" : 0
    }
  ],
  "preferences" : {
    "backgroundStyle" : "wallpaper",
    "debugLoggingEnabled" : false,
    "dockIcon" : "standard",
    "f4HotKeyEnabled" : true,
    "glassStrength" : 0.5,
    "hotCorner" : "none",
    "imageBlur" : 24,
    "imageDarken" : 0.18,
    "launchSort" : "default",
    "showLaunchPanelShortcut" : {
      "carbonKeyCode" : 49,
      "carbonModifiers" : 2048
    },
    "showMenuBarIcon" : true,
    "showMenuBarInLaunchPanel" : false,
    "solidCustomColor" : "#171A22",
    "solidPreset" : "graphite",
    "wallpaperBlur" : 24,
    "wallpaperDarken" : 0.18
  },
  "schemaVersion" : 1
})json";
    // Compared as whole strings, so any change in spacing, key order or number format fails here.
    EXPECT_EQ(sampleDocument().encode(), expected);
}

TEST(TilioBackupDocument, ReadsBackWhatItWroteWithDatesCutToWholeSeconds) {
    auto document = sampleDocument();
    auto decoded = TilioBackupDocument::decode(document.encode());
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    // Encoding drops the fractions, so the expected document is the original with exportedAt
    // 787000000.9 cut to 787000000 and addedAt 786520800.75 cut to 786520800.
    document.exportedAt = Date{787000000};
    document.pages[0].items[0].addedAt = Date{786520800};
    EXPECT_EQ(*decoded, document);
    // Re-encoding the decoded document must give the same text, so a second round trip changes
    // nothing.
    EXPECT_EQ(decoded->encode(), document.encode());
}

// The cases show the fallback rules. A bool f4HotKeyEnabled wins over the legacy key. When it is
// absent or null, the legacy hotKeyEnabled is used, and with neither key it defaults to true. A
// non-bool legacy value beside a valid new key is ignored. A missing debugLoggingEnabled reads as
// false, a missing shortcut or null wallpaper reads as empty, and schemaVersion 7 is still read.
TEST(TilioBackupDocument, OptionalPreferencesFallBackAsOlderDocumentsExpect) {
    auto base = nlohmann::json::parse(sampleDocument().encode());
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        bool f4, debug, shortcut, wallpaper;
    };
    const Case cases[] = {
        {"legacy key only", [](nlohmann::json& j) { j["preferences"].erase("f4HotKeyEnabled"); j["preferences"]["hotKeyEnabled"] = false; }, false, false, true, true},
        {"neither key", [](nlohmann::json& j) { j["preferences"].erase("f4HotKeyEnabled"); }, true, false, true, true},
        {"both keys", [](nlohmann::json& j) { j["preferences"]["hotKeyEnabled"] = true; j["preferences"]["f4HotKeyEnabled"] = false; }, false, false, true, true},
        {"null new key", [](nlohmann::json& j) { j["preferences"]["f4HotKeyEnabled"] = nullptr; j["preferences"]["hotKeyEnabled"] = false; }, false, false, true, true},
        {"odd legacy value beside a valid new key", [](nlohmann::json& j) { j["preferences"]["hotKeyEnabled"] = "yes"; j["preferences"]["f4HotKeyEnabled"] = false; }, false, false, true, true},
        {"no debug, no shortcut", [](nlohmann::json& j) { j["preferences"].erase("debugLoggingEnabled"); j["preferences"].erase("showLaunchPanelShortcut"); }, true, false, false, true},
        {"null wallpaper", [](nlohmann::json& j) { j["customWallpaper"] = nullptr; }, true, false, true, false},
        {"other schema", [](nlohmann::json& j) { j["schemaVersion"] = 7; }, true, false, true, true},
    };
    for (const auto& c : cases) {
        // Each case edits its own copy, so one edit cannot leak into the next case.
        auto json = base;
        c.edit(json);
        auto decoded = TilioBackupDocument::decode(json.dump());
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().message;
        EXPECT_EQ(decoded->preferences.f4HotKeyEnabled, c.f4) << c.name;
        EXPECT_EQ(decoded->preferences.debugLoggingEnabled, c.debug) << c.name;
        EXPECT_EQ(decoded->preferences.showLaunchPanelShortcut.has_value(), c.shortcut) << c.name;
        EXPECT_EQ(decoded->customWallpaper.has_value(), c.wallpaper) << c.name;
    }
}

// Item URLs: every form the layout can hold for an item is read; what could
// act on something other than the item it names is refused.
TEST(TilioBackupDocument, AcceptsTheItemUrlFormsOfTheLayoutOnly) {
    const auto base = nlohmann::json::parse(sampleDocument().encode());
    const std::string folderID = "AAAAAAAA-0000-4000-8000-0000000000F1";
    struct Case {
        const char* form;
        const char* kind;
        std::string url;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"application file URL", "application", "file:///Applications/Notes.app/", true},
        {"application file URL naming localhost", "application", "file://localhost/Applications/Notes.app/", true},
        {"application file URL, scheme in capitals", "application", "FILE:///Applications/Notes.app/", true},
        {"application on another host", "application", "file://server/Applications/Notes.app/", false},
        {"application as a web address", "application", "https://example.com/Notes.app", false},
        {"file item", "file", "file:///home/ann/Documents/Plan.pdf", true},
        {"folder, identifier in capitals", "folder", "tilio://folder/" + folderID, true},
        {"folder, identifier in lower case", "folder", "tilio://folder/aaaaaaaa-0000-4000-8000-0000000000f1", true},
        {"folder naming another folder", "folder", "tilio://folder/AAAAAAAA-0000-4000-8000-0000000000F2", false},
        {"folder with a path after its identifier", "folder", "tilio://folder/" + folderID + "/x", false},
        {"folder as a file URL", "folder", "file:///Applications/", false},
        {"web link", "url", "https://example.com/a?b=c", true},
        {"plain web link", "url", "http://example.com/", true},
        {"mail link", "url", "mailto:ann@example.com", true},
        {"link to a local file", "url", "file:///etc/passwd", false},
        {"script link", "url", "javascript:alert(1)", false},
        {"link to another program's scheme", "url", "x-other-app://run", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        auto json = base;
        auto& item = json["pages"][0]["items"][0];
        item["kind"] = c.kind;
        item["url"] = c.url;
        // A folder URL must name the item's own id, with letter case ignored. Setting id to
        // folderID makes the "F1" URLs match and the "F2" one name another folder.
        if (std::string(c.kind) == "folder") item["id"] = folderID;
        auto decoded = TilioBackupDocument::decode(json.dump());
        EXPECT_EQ(decoded.ok(), c.accepted) << (decoded ? "" : decoded.error().message);
    }
}

// Each message is the fixed prefix followed by the path to the fault: "in \"preferences\": " for
// each nested object, or "a page is invalid: items[0]: " for an item, then the key and what is
// wrong with it. Both a fractional ISO date and a numeric date are refused.
TEST(TilioBackupDocument, RejectsDocumentsItCannotTrustWithAMessageSayingWhy) {
    auto base = nlohmann::json::parse(sampleDocument().encode());
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"fractional date", [](nlohmann::json& j) { j["exportedAt"] = "2025-12-09T19:06:40.500Z"; },
         "The backup could not be read: \"exportedAt\" is not a date."},
        {"date as number", [](nlohmann::json& j) { j["pages"][0]["items"][0]["addedAt"] = 786520800; },
         "The backup could not be read: a page is invalid: items[0]: \"addedAt\" is not a date."},
        {"missing preference", [](nlohmann::json& j) { j["preferences"].erase("solidCustomColor"); },
         "The backup could not be read: in \"preferences\": \"solidCustomColor\" is missing."},
        {"null required preference", [](nlohmann::json& j) { j["preferences"]["hotCorner"] = nullptr; },
         "The backup could not be read: in \"preferences\": \"hotCorner\" is null."},
        {"wrong type", [](nlohmann::json& j) { j["preferences"]["wallpaperBlur"] = "24"; },
         "The backup could not be read: in \"preferences\": the value of \"wallpaperBlur\" is not a number."},
        {"missing pages", [](nlohmann::json& j) { j.erase("pages"); }, "The backup could not be read: \"pages\" is missing."},
        {"script URL", [](nlohmann::json& j) { j["pages"][0]["items"][0]["url"] = "javascript:alert(1)"; },
         "The backup could not be read: the item \"Notes\" has an unexpected URL."},
        {"half shortcut", [](nlohmann::json& j) { j["preferences"]["showLaunchPanelShortcut"].erase("carbonModifiers"); },
         "The backup could not be read: in \"preferences\": in \"showLaunchPanelShortcut\": \"carbonModifiers\" is missing."},
    };
    for (const auto& c : cases) {
        auto json = base;
        c.edit(json);
        auto decoded = TilioBackupDocument::decode(json.dump());
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().message, c.message) << c.name;
    }
    // Text that is not JSON at all gets its own message, with no key path.
    EXPECT_EQ(TilioBackupDocument::decode("not json").error().message,
              "The backup could not be read: it is not a JSON document.");
}

// Backups are read by the layout file's fast parser; every text must read as
// nlohmann's reading of it does: the same document, or the same error.
TEST(TilioBackupDocument, FastReadingAgreesWithTheReferenceReading) {
    const std::string sample = sampleDocument().encode();
    // The sample with `text` inserted right after the first `marker`.
    auto with = [&](const std::string& marker, const std::string& text) {
        std::string edited = sample;
        // Only the first occurrence of marker is used, so each marker is chosen to appear once;
        // EXPECT_NE reports one missing from the sample.
        const auto at = edited.find(marker);
        EXPECT_NE(at, std::string::npos) << marker;
        return edited.insert(at + marker.size(), text);
    };
    const std::string preferences = R"("preferences" : {)";
    const std::string lastPreference = R"("wallpaperDarken" : 0.18)";
    const std::string item = R"("addedAt" : "2025-12-04T06:00:00Z",)";
    struct Case {
        const char* name;
        std::string text;
        bool decodes;
    };
    // Inserted at the start of preferences, "glassStrength":true is followed by the real 0.5,
    // which replaces it. Appended after wallpaperDarken, "hotCorner":"topLeft" replaces "none".
    // Cutting the final two characters of the sample and appending "schemaVersion":"1" makes that
    // key's last value a string, which is refused.
    const std::vector<Case> cases = {
        {"plain", sample, true},
        {"byte order mark", "\xEF\xBB\xBF" + sample, true},
        {"integer beyond 64 bits in an unknown key", with(preferences, R"("future":100000000000000000000000,)"), true},
        {"a repeated preference reads as its last value", with(lastPreference, R"(,"hotCorner":"topLeft")"), true},
        {"a bad value overridden by a later good one", with(preferences, R"("glassStrength":true,)"), true},
        {"a repeated key that ends wrong", sample.substr(0, sample.size() - 2) + R"(,"schemaVersion":"1"})", false},
        {"legacy key beside the current key", with(preferences, R"("hotKeyEnabled":false,)"), true},
        {"numbers of every kind as preferences",
         with(lastPreference, R"(,"imageBlur":18446744073709551615,"glassStrength":-3,"wallpaperBlur":1e2)"), true},
        {"shortcut with a fractional key code", with(R"("carbonModifiers" : 2048)", R"(,"carbonKeyCode":4.5)"),
         false},
        {"item with an unknown key", with(item, R"("future":[[{"a":[]}]],)"), true},
        {"item with a control character", with(item, "\"subtitle\":\"a\tb\","), false},
        {"lone surrogate in an unknown key", with(preferences, R"("future":"\ud800",)"), false},
        {"preferences not an object", with(R"("preferences" : )", R"(1, "old" : )"), false},
        {"wallpaper not an object", with(R"("customWallpaper" : )", R"([], "old" : )"), false},
        {"deep nesting", with(preferences, "\"future\":" + std::string(40, '[') + std::string(40, ']') + ","), false},
        {"text after the document", sample + " {}", false},
        {"not JSON", "not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fast = TilioBackupDocument::decode(c.text);
        auto reference = TilioBackupDocument::decodeSlowly(c.text);
        // When only one reader succeeds, the message printed is the error of the one that failed.
        ASSERT_EQ(fast.ok(), reference.ok()) << (fast ? reference.error().message : fast.error().message);
        if (fast)
            EXPECT_EQ(*fast, *reference);
        else
            EXPECT_EQ(fast.error().message, reference.error().message);
        // Each outcome must also match the case's expected value, so both readers cannot drift
        // together unnoticed.
        EXPECT_EQ(fast.ok(), c.decodes) << (fast ? "" : fast.error().message);
    }
}
