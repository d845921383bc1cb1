/*
 * Tests that the fast layout reader (`TilioData::decode`) agrees with `decodeSlowly` on
 * well-formed and malformed documents, in four ways of calling it and both date forms. Each case
 * also states whether a default-form read succeeds and can check the decoded item. Two thread
 * tests decode from several threads at once, one of them while the main thread repeatedly calls
 * `JsonDocumentReader::releaseKeptParser`. Each thread must still get its own correct layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Models/JsonDocumentReader.hpp"
#include "Models/TilioData.hpp"
#include "Platform/Memory/ScratchArena.hpp"

using namespace tilio;

namespace {

// Left without its closing brace so that `layout` can append extra members to the item.
const std::string itemText =
    R"({"id":"0E4A1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B","kind":"application","displayName":"Notes",)"
    R"("subtitle":"Applications","url":"file:///Applications/Notes.app/","sourcePath":"/Applications/Notes.app",)"
    R"("isHidden":false,"sortIndex":3,"addedAt":700000000.5,"openCount":2)";

// A one-item layout; `members` is added at the end of the item, `after` at the end of the document.
std::string layout(const std::string& members = "", const std::string& after = "", const std::string& before = "") {
    // Builds before + {"pages":[{page fields,"items":[item + members}]}] + after + "}", so `after`
    // becomes an extra member of the top-level object.
    return before + R"({"pages":[{"id":"D4E5F607-1829-4A3B-8C4D-5E6F708192A3","sortIndex":0,"items":[)" + itemText +
           members + "}]}]" + after + "}";
}

// Uses `at`, which throws on a missing page or item; it is only called after a successful decode.
const LaunchItem& onlyItem(const TilioData& data) { return data.pages.at(0).items.at(0); }

}  // namespace

// The layout file is read by a fast parser; every document must read as
// nlohmann's reading of it does: the same layout, or the same error.
TEST(LayoutFileReading, FastReadingAgreesWithTheReferenceReading) {
    struct Case {
        const char* name;
        std::string text;
        bool decodes;
        std::function<void(const TilioData&)> check;
    };
    // 3000 nested arrays; the case expects failure, so the fast and reference readers must both
    // refuse this depth with the same message.
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    // Repeated keys take their last value even when that value is invalid: a trailing null display
    // name fails, while a bad `isHidden` followed by a good one decodes.
    const std::vector<Case> cases = {
        {"plain", layout(), true, [](auto& d) { EXPECT_EQ(onlyItem(d).openCount, 2); }},
        {"byte order mark", layout("", "", "\xEF\xBB\xBF"), true, nullptr},
        {"integer beyond 64 bits in an unknown key", layout("", R"(,"future":100000000000000000000000)"), true,
         nullptr},
        {"deep nesting in an unknown key", layout(R"(,"future":)" + deep), false, nullptr},
        {"some nesting in an unknown key", layout(R"(,"future":[[[{"a":[]}]]])"), true, nullptr},
        {"a repeated key reads as its last value", layout(R"(,"openCount":5)"), true,
         [](auto& d) { EXPECT_EQ(onlyItem(d).openCount, 5); }},
        {"a repeated key that ends null", layout(R"(,"displayName":null)"), false, nullptr},
        {"a bad value overridden by a later good one", layout(R"(,"isHidden":"no","isHidden":true)"), true,
         [](auto& d) { EXPECT_TRUE(onlyItem(d).isHidden); }},
        {"escaped key", layout(R"(,"\u006fpenCount":9)"), true, [](auto& d) { EXPECT_EQ(onlyItem(d).openCount, 9); }},
        {"integral reals and integer dates", layout(R"(,"sortIndex":4e0,"openCount":7.0,"addedAt":700000000)"),
         true,
         [](auto& d) {
             // 4e0 and 7.0 read as the integers 4 and 7; the integer date 700000000 reads as that
             // many seconds.
             EXPECT_EQ(onlyItem(d).sortIndex, 4);
             EXPECT_EQ(onlyItem(d).openCount, 7);
             EXPECT_EQ(onlyItem(d).addedAt, Date{700000000.0});
         }},
        {"negative zero", layout(R"(,"sortIndex":-0,"addedAt":-0.0)"), true,
         [](auto& d) { EXPECT_EQ(onlyItem(d).sortIndex, 0); }},
        {"largest integer", layout(R"(,"openCount":9223372036854775807)"), true,
         [](auto& d) { EXPECT_EQ(onlyItem(d).openCount, INT64_MAX); }},
        {"unsigned beyond the integer range", layout(R"(,"openCount":18446744073709551615)"), false, nullptr},
        {"real beyond the integer range", layout(R"(,"openCount":9223372036854775808.0)"), false, nullptr},
        {"fractional integer", layout(R"(,"sortIndex":2.5)"), false, nullptr},
        {"infinite date", layout(R"(,"addedAt":1e400)"), false, nullptr},
        {"control character in a string", layout(",\"subtitle\":\"a\tb\""), false, nullptr},
        {"lone surrogate in an unknown key", layout(R"(,"future":"\ud800")"), false, nullptr},
        {"malformed unknown value", layout(R"(,"future":[1,,2])"), false, nullptr},
        {"text after the document", layout() + " {}", false, nullptr},
        {"unknown kind", layout(R"(,"kind":"widget")"), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed in place, the text is followed in its buffer by bytes that are no part of it.
        const std::string buffer = c.text + std::string(TilioData::parsePadding, '}');
        // A view over just the text, with the padding bytes lying after it in the same buffer.
        const std::string_view inBuffer = std::string_view(buffer).substr(0, c.text.size());
        for (auto dates : {JsonDateEncoding::secondsSinceReferenceDate, JsonDateEncoding::iso8601}) {
            auto reference = TilioData::decodeSlowly(c.text, dates);
            // With the parser's buffers in an arena, and with an arena that has no room for them.
            ScratchArena arena(TilioData::decodeArenaBytes(c.text.size()));
            ScratchArena none(0);
            // The four fast reads are a plain copy, in place with padding, with a sized arena and
            // with an empty arena; each must match the reference in success and in either the
            // value or the message.
            for (auto fast : {TilioData::decode(c.text, dates),
                              TilioData::decode(inBuffer, dates, TilioData::parsePadding),
                              TilioData::decode(inBuffer, arena, dates), TilioData::decode(inBuffer, none, dates)}) {
                // Prints the message of whichever side failed.
                ASSERT_EQ(fast.ok(), reference.ok()) << (fast ? reference.error().message : fast.error().message);
                if (fast)
                    EXPECT_EQ(*fast, *reference);
                else
                    EXPECT_EQ(fast.error().message, reference.error().message);
            }
        }
        // A separate read in the default date form checks the case's own expectation and optional
        // check.
        auto fast = TilioData::decode(c.text);
        ASSERT_EQ(fast.ok(), c.decodes) << (fast ? "" : fast.error().message);
        if (fast && c.check) c.check(*fast);
    }
}

TEST(LayoutFileReading, ReadersOnSeveralThreadsEachGetTheirOwnLayout) {
    const std::string small = layout();
    const std::string other = layout(R"(,"openCount":11)");
    std::vector<std::thread> threads;
    // One counter per thread, so the threads never write the same int.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // `(i + t) % 2` alternates the texts and differs between neighbouring threads: at
                // i = 0, thread 0 reads `other` (11) and thread 1 reads `small` (2).
                auto data = TilioData::decode((i + t) % 2 ? small : other);
                if (!data || onlyItem(*data).openCount != ((i + t) % 2 ? 2 : 11)) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(LayoutFileReading, ReleasingTheKeptParserLeavesReadingsBeforeAndAfterIntact) {
    const std::string text = layout(R"(,"openCount":11)");
    std::vector<std::thread> readers;
    std::vector<int> wrong(3, 0);
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                auto data = TilioData::decode(text);
                if (!data || onlyItem(*data).openCount != 11) ++wrong[t];
            }
        });
    }
    // Releases from the main thread while the readers decode.
    for (int i = 0; i < 50; ++i) JsonDocumentReader::releaseKeptParser();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(wrong, std::vector<int>(3, 0));
    // After the readers finish, one more release, then a decode must still read the layout whole.
    JsonDocumentReader::releaseKeptParser();
    auto again = TilioData::decode(text);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(onlyItem(*again).openCount, 11);
}
