/*
 * Pins the exact text that JsonStream and JsonWriter produce. Numbers take the shortest form that
 * parses back to the same double, and strings have slashes escaped and invalid UTF-8 replaced by
 * U+FFFD. Pretty output uses two-space indents and keys sorted by their bytes. The streaming
 * JsonStream, driven call by call, must produce the same bytes as JsonWriter::write on the
 * equivalent document, in both compact and pretty modes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "Platform/Text/JsonStream.hpp"
#include "Platform/Text/JsonWriter.hpp"

using namespace tilio;
using nlohmann::json;

// Integral values print with no fraction or exponent up to 2^54, while 2^54 + 4 switches to
// exponent form with 17 significant digits. 0.0001 stays fixed but 0.00001 takes a two-digit
// exponent. Negative zero keeps its sign, and NaN and infinity, which JSON cannot hold, become
// null.
TEST(JsonWriter, NumbersTakeTheShortestFormThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {786520800.0, "786520800"},
        {786520800.5, "786520800.5"},
        {-31622400.125, "-31622400.125"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e16, "10000000000000000"},
        {0x1.0p54, "18014398509481984"},
        {0x1.0p54 + 4, "1.8014398509481988e+16"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {NAN, "null"},
        {INFINITY, "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        // appendNumber appends, so starting from an empty string leaves just the number's text in
        // out.
        JsonStream::appendNumber(out, c.value);
        EXPECT_EQ(out, c.text) << c.text;
    }
}

// The fixed seed makes every run check the same 20000 bit patterns.
TEST(JsonWriter, RandomDoublesReadBackBitForBit) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Copying raw random bits into a double reaches subnormals, huge exponents and both signs
        // far more evenly than arithmetic on random numbers would.
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinity print as null, which cannot read back as a number, so they are skipped.
        if (!std::isfinite(value)) continue;
        std::string out;
        JsonStream::appendNumber(out, value);
        double back = std::strtod(out.c_str(), nullptr);
        // memcmp compares the bits, so it catches a lost sign on zero that == would accept.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << out;
        // A second, independent parser must read the same value.
        ASSERT_EQ(json::parse(out).get<double>(), value) << out;
    }
}

TEST(JsonWriter, StringsEscapeAsThePlatformEncoderDoes) {
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"/Applications/A.app", R"("\/Applications\/A.app")"},
        {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"简体中文 日本語 \xF0\x9F\x98\x80", "\"简体中文 日本語 \xF0\x9F\x98\x80\""},
        {"\u2028", "\"\u2028\""},
        // Bytes that are not UTF-8 (a Latin-1 file name, a cut sequence, a surrogate) become U+FFFD.
        {"caf\xE9.app", "\"caf\xEF\xBF\xBD.app\""},
        {"ab\xE6\x97", "\"ab\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    // json(c.in) makes a bare JSON string, so the whole output is the quoted, escaped text.
    for (const auto& c : cases) EXPECT_EQ(JsonWriter::write(json(c.in)), c.out) << c.out;
    // Turning escapeSlashes off leaves '/' raw and changes nothing else shown.
    EXPECT_EQ(JsonWriter::write(json("a/b"), {.escapeSlashes = false}), "\"a/b\"");
}

// Pretty form is key, " : ", value, with two more spaces per nesting level. Keys are sorted, so
// "B" precedes "a". An empty container is its opening bracket, a blank line and its closing
// bracket at the parent's indent. 2^64 - 1 must print exactly as an unsigned integer.
TEST(JsonWriter, PrettyPrintingIndentsByTwoAndKeepsEmptyContainersOnTwoLines) {
    json value = {{"b", json::array()},
                  {"a", {{"z", 1}, {"y", json::object()}}},
                  {"c", {true, nullptr, -7, "x"}},
                  {"B", 18446744073709551615ull}};
    EXPECT_EQ(JsonWriter::write(value),
              "{\n"
              "  \"B\" : 18446744073709551615,\n"
              "  \"a\" : {\n"
              "    \"y\" : {\n"
              "\n"
              "    },\n"
              "    \"z\" : 1\n"
              "  },\n"
              "  \"b\" : [\n"
              "\n"
              "  ],\n"
              "  \"c\" : [\n"
              "    true,\n"
              "    null,\n"
              "    -7,\n"
              "    \"x\"\n"
              "  ]\n"
              "}");
    // A top-level empty array takes the same three-line form.
    EXPECT_EQ(JsonWriter::write(json::array()), "[\n\n]");
    // Compact form has no spaces or newlines, and empty containers shrink to {} and [].
    EXPECT_EQ(JsonWriter::write(value, {.prettyPrinted = false}),
              R"({"B":18446744073709551615,"a":{"y":{},"z":1},"b":[],"c":[true,null,-7,"x"]})");
}

TEST(JsonWriter, KeysSortByTheirUtf8Bytes) {
    // Byte order puts "Z" (0x5A) before lowercase and "a10" before "a9" because '1' < '9'. "é" and
    // "日" come last because their lead bytes are above ASCII, and 0xC3 sorts before 0xE6.
    json value = {{"é", 1}, {"z", 2}, {"Z", 3}, {"日", 4}, {"a10", 5}, {"a9", 6}};
    EXPECT_EQ(JsonWriter::write(value, {.prettyPrinted = false}),
              R"({"Z":3,"a10":5,"a9":6,"z":2,"é":1,"日":4})");
}

// The keys are issued in the same ascending order JsonWriter::write sorts them into, so the two
// outputs can be compared byte for byte.
TEST(JsonStream, WritesWhatTheDocumentWriterWrites) {
    json value = {{"a", json::array()}, {"b", {{"c", {1.5, "x/y", nullptr}}, {"d", json::object()}}}, {"e", false}};
    for (bool pretty : {true, false}) {
        std::string out;
        // out receives every byte the stream writes, so it is read only after the last endObject.
        JsonStream stream(out, {.prettyPrinted = pretty});
        stream.beginObject();
        stream.key("a");
        stream.beginArray();
        stream.endArray();
        stream.key("b");
        stream.beginObject();
        stream.key("c");
        stream.beginArray();
        stream.value(1.5);
        stream.value("x/y");
        stream.null();
        stream.endArray();
        stream.key("d");
        stream.beginObject();
        stream.endObject();
        stream.endObject();
        // member writes a key and its value in one call, matching key followed by value.
        stream.member("e", false);
        stream.endObject();
        EXPECT_EQ(out, JsonWriter::write(value, {.prettyPrinted = pretty}));
    }
}

// Long strings are scanned several bytes at a time: a byte that needs care is
// found wherever it lies in such a run.
TEST(JsonStream, EscapesAByteAnywhereInALongString) {
    struct Case {
        std::string byte;
        std::string written;
    } cases[] = {{"\"", "\\\""},          {"\\", "\\\\"},       {"/", "\\/"},
                 {"\n", "\\n"},           {"\x01", "\\u0001"},  {std::string(1, '\0'), "\\u0000"},
                 {"\x7f", "\x7f"},        {"\xC3\xA9", "\xC3\xA9"}, {"\xE9", "\xEF\xBF\xBD"}};
    for (const auto& c : cases)
        for (std::size_t at = 0; at < 18; ++at) {
            const std::string before(at, 'a'), after(20 - at, 'b');
            std::string out;
            JsonStream::appendString(out, before + c.byte + after);
            EXPECT_EQ(out, "\"" + before + c.written + after + "\"") << c.written << " at " << at;
        }
}
