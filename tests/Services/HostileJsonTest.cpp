/*
 * Feeds hostile JSON to every reader of outside text: layout, its reference reading, backup,
 * update feed and helper messages. It checks that deeply nested text is refused, even when well
 * formed. A direct test of the nesting check covers brackets inside strings and escapes, and a
 * seeded random comparison against a plain byte walk backs it up. A final test bounds how much the
 * peak memory grows when a 16 MiB document is refused.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "Models/TilioBackupDocument.hpp"
#include "Models/TilioData.hpp"
#include "Platform/Text/JsonNesting.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Shared/HelperMessageCodec.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// This is the peak resident size from getrusage for the whole process, so it only ever rises.
long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Reader {
    const char* name;
    std::function<bool(const std::string&)> accepts;
};

// The update feed reader takes a path, so its lambda writes the text into the shared folder and
// then reads it back. Each call overwrites the previous shape.
std::vector<Reader> readers(const std::filesystem::path& folder) {
    return {
        {"layout", [](const std::string& text) { return TilioData::decode(text).ok(); }},
        {"layout, reference reading", [](const std::string& text) { return TilioData::decodeSlowly(text).ok(); }},
        {"backup", [](const std::string& text) { return TilioBackupDocument::decode(text).ok(); }},
        {"update feed",
         [folder](const std::string& text) {
             fixtures::writeFile(folder / "feed.json", text);
             return TilioUpdaterController::readFeed(folder / "feed.json", "1.0").ok();
         }},
        {"helper message", [](const std::string& text) { return HelperMessageCodec::decodeRequest(text).ok(); }},
    };
}

}  // namespace

// Each reader of outside text refuses what nests deeper than a document of
// its own, before its parser builds anything.
TEST(HostileJson, EveryReaderRefusesDeepNesting) {
    fixtures::TemporaryFolder folder{"tilio-hostile-json"};
    // The last two shapes are well formed and only 41 levels deep: an outer object plus 40
    // brackets. Refusing them shows that every reader's limit sits below that, whether or not the
    // key is one it knows.
    const std::vector<std::pair<const char*, std::string>> shapes = {
        {"open brackets", repeated("[", 100'000)},
        {"open braces", repeated(R"({"a":)", 100'000)},
        {"balanced brackets", repeated("[", 5'000) + repeated("]", 5'000)},
        {"objects in arrays", repeated(R"([{"k":)", 20'000)},
        {"deep value under a known key", R"({"pages":)" + repeated("[", 40) + repeated("]", 40) + "}"},
        {"deep value under an unknown key",
         R"({"method":"getVersion","items":[],"future":)" + repeated("[", 40) + repeated("]", 40) + "}"},
    };
    for (const auto& reader : readers(folder.path())) {
        for (const auto& [shape, text] : shapes) {
            SCOPED_TRACE(std::string(reader.name) + ": " + shape);
            EXPECT_FALSE(reader.accepts(text));
        }
    }
}

TEST(HostileJson, BracketsInsideStringsAreNotNesting) {
    // The string holds 2000 brackets and an escaped quote, yet wrapped in one array it is still
    // only depth 1.
    const std::string quoted = "\"" + repeated("[{", 1'000) + "\\\"[" + "\"";
    EXPECT_TRUE(JsonNesting::isWithin("[" + quoted + "]", 1));
    // The levels are brace, bracket, brace, bracket, so the text is 4 deep: within 4, but not
    // within 3.
    EXPECT_TRUE(JsonNesting::isWithin(R"({"a":[{"b":[]}]})", 4));
    EXPECT_FALSE(JsonNesting::isWithin(R"({"a":[{"b":[]}]})", 3));
    // An escaped backslash ends the escape: the quote after it closes the string.
    EXPECT_FALSE(JsonNesting::isWithin(R"(["\\", [[]]])", 2));
    // An odd run of backslashes escapes the quote after it; an even run does not.
    EXPECT_TRUE(JsonNesting::isWithin(R"(["a\\\"[[[", "b"])", 1));
    // The four backslashes make two escaped backslashes, so the quote closes the string. The three
    // brackets then reach depth 4.
    EXPECT_FALSE(JsonNesting::isWithin(R"(["a\\\\"[[[", "b"])", 1));
    // Stray closers do not buy depth back.
    EXPECT_FALSE(JsonNesting::isWithin("]]]][[[", 2));
}

// The check skips ahead to the bytes that matter; it must read every text as
// a plain walk over each byte does, across any block boundary.
TEST(HostileJson, NestingCheckAgreesWithAPlainWalkOverEachByte) {
    // This is the reference reading. Inside a string a backslash skips the next byte. Closers at
    // depth 0 are ignored, and the walk fails as soon as the depth passes the limit.
    auto plainWalk = [](std::string_view text, std::size_t limit) {
        std::size_t depth = 0;
        bool inString = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                if (++depth > limit) return false;
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
        }
        return true;
    };
    // The backslash appears twice, so escapes come up more often than any other single byte.
    const std::string alphabet = "[]{}\"\\\\ a|\x02\x7b\x5b";
    // A fixed seed makes any failing text come back the same way on every run.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    // Each call steps a 64-bit linear congruential state and returns its high bits.
    auto next = [&] { return (state = state * 6364136223846793005u + 1442695040888963407u) >> 33; };
    for (int round = 0; round < 4000; ++round) {
        // Text lengths run from 0 to 79, and each byte is drawn from the alphabet.
        std::string text(next() % 80, ' ');
        for (auto& c : text) c = alphabet[next() % alphabet.size()];
        for (std::size_t limit : {1, 2, 3, 6}) {
            ASSERT_EQ(JsonNesting::isWithin(text, limit), plainWalk(text, limit)) << "limit " << limit << ": " << text;
        }
    }
}

// 16 MiB of "[" once took over a gigabyte to refuse.
TEST(HostileJson, RefusingAHugeDeepDocumentTakesNoMemoryOfItsOwn) {
    const std::string text = repeated("[", 16 * 1024 * 1024);
    const long before = peakResidentKiB();
    EXPECT_FALSE(TilioData::decode(text).ok());
    EXPECT_FALSE(TilioBackupDocument::decode(text).ok());
    // Both refusals happen between the two readings, so the rise in the peak bounds what either of
    // them took.
    EXPECT_LT(peakResidentKiB() - before, 8 * 1024) << "KiB more at the peak";
}
