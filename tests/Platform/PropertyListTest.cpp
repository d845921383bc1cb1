/*
 * Checks PropertyList's XML and binary readers and writers: round trips of every value kind, date
 * precision and a typical bundle information file. It also covers malformed, truncated and hostile
 * input, keyed-archive references, repair of bad text, file size limits and PlistValue comparison.
 * Hostile binary input is assembled with binaryPlist and arrayOf, so object counts, references and
 * nesting can be set exactly. Refusals are checked through ok() and, where it matters, a phrase in
 * the error message.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Text/PropertyList.hpp"

using namespace tilio;
using namespace std::string_literals;

namespace {

// Builds a binary property list from raw objects (2-byte references, 4-byte offsets).
std::string binaryPlist(const std::vector<std::string>& objects, std::uint64_t top = 0) {
    // Offsets are measured from the start of the file, so the first object sits at 8, right after
    // the header.
    std::string out = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out += object;
    }
    auto appendBigEndian = [&](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The trailer after the offset table holds six zero bytes, the offset width 4 and the
    // reference width 2, then the object count, the top object index and the table offset as
    // 8-byte big-endian numbers.
    std::uint64_t table = out.size();
    for (auto offset : offsets) appendBigEndian(offset, 4);
    out.append(6, '\0');
    out.push_back(4);
    out.push_back(2);
    appendBigEndian(objects.size(), 8);
    appendBigEndian(top, 8);
    appendBigEndian(table, 8);
    return out;
}

std::string arrayOf(const std::vector<std::uint16_t>& refs) {
    std::string out;
    // Counts below 15 go in the marker's low four bits; larger ones take a two-byte prefix
    // followed by a big-endian 16-bit count.
    if (refs.size() < 15) {
        out.push_back(static_cast<char>(0xA0 | refs.size()));
    } else {
        out += "\xAF\x11";
        out.push_back(static_cast<char>(refs.size() >> 8));
        out.push_back(static_cast<char>(refs.size() & 0xFF));
    }
    // Each reference is an object index in two big-endian bytes, matching the reference width
    // binaryPlist writes.
    for (auto r : refs) {
        out.push_back(static_cast<char>(r >> 8));
        out.push_back(static_cast<char>(r & 0xFF));
    }
    return out;
}

// Covers each value kind with its edge cases: signed and unsigned integer limits, extreme reals,
// non-ASCII and XML-special text, dates on either side of the reference date, empty containers and
// data, and nesting.
PlistValue everyKind() {
    PlistDictionary nested{{"empty array", PlistArray{}}, {"empty dictionary", PlistDictionary{}}};
    return PlistDictionary{
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"negative", -42},
        {"int64 min", std::numeric_limits<std::int64_t>::min()},
        {"int64 max", std::numeric_limits<std::int64_t>::max()},
        {"uint64 max", std::numeric_limits<std::uint64_t>::max()},
        {"real", 0.1},
        {"huge real", -1e300},
        {"tiny real", 5e-324},
        {"text", "a<b>&\"c' é 日本 🇯🇵"},
        {"empty text", ""},
        {"date", PlistDate{789'000'123.0}},
        {"date before 2001", PlistDate{-86'400.0}},
        {"data", PlistData{0, 1, 2, 0, 255}},
        {"empty data", PlistData{}},
        {"list", PlistArray{1, "two", PlistArray{3.5, true}, nested}},
        {"nested", nested},
    };
}

std::filesystem::path temporaryFile(const std::string& name) {
    // The process id in the name keeps concurrent test runs from sharing one file.
    return std::filesystem::temp_directory_path() / ("tilio-plist-" + std::to_string(::getpid()) + "-" + name);
}

}  // namespace

TEST(PropertyList, EveryKindOfValueSurvivesXmlAndBinary) {
    const PlistValue original = everyKind();
    auto fromXml = PropertyList::parse(PropertyList::toXml(original));
    ASSERT_TRUE(fromXml.ok()) << fromXml.error().message;
    EXPECT_EQ(*fromXml, original);
    auto fromBinary = PropertyList::parse(PropertyList::toBinary(original));
    ASSERT_TRUE(fromBinary.ok()) << fromBinary.error().message;
    EXPECT_EQ(*fromBinary, original);

    // The unsigned maximum stays unsigned and positive, not -1.
    EXPECT_NE(PropertyList::toXml(original).find("<integer>18446744073709551615</integer>"), std::string::npos);
    // get<std::uint64_t> must still find the value after parsing, so it was read back as unsigned.
    EXPECT_NE(fromXml->find("uint64 max")->get<std::uint64_t>(), nullptr);
    EXPECT_EQ(*fromXml->find("negative")->get<std::int64_t>(), -42);
}

TEST(PropertyList, DatesKeepSecondsInXmlAndMicrosecondsInBinary) {
    struct Case {
        double seconds;
        double xmlSeconds;
    };
    // XML keeps whole seconds rounded down, so 12.75 becomes 12 and -99.5 becomes -100; binary
    // keeps the fraction to within a microsecond.
    for (Case c : {Case{12.75, 12}, Case{-99.5, -100}, Case{0, 0}, Case{700'000'000.123456, 700'000'000}}) {
        SCOPED_TRACE(c.seconds);
        PlistValue value = PlistArray{PlistDate{c.seconds}};
        auto binary = PropertyList::parse(PropertyList::toBinary(value));
        ASSERT_TRUE(binary.ok());
        auto date = binary->get<PlistArray>()->at(0).get<PlistDate>();
        ASSERT_NE(date, nullptr);
        EXPECT_NEAR(date->secondsSinceReferenceDate, c.seconds, 1e-6);
        auto xml = PropertyList::parse(PropertyList::toXml(value));
        ASSERT_TRUE(xml.ok());
        EXPECT_NEAR(xml->get<PlistArray>()->at(0).get<PlistDate>()->secondsSinceReferenceDate, c.xmlSeconds, 1);
    }
    auto known = PropertyList::parse(std::string("<plist><date>2001-01-02T00:00:00Z</date></plist>"));
    ASSERT_TRUE(known.ok());
    // One day after the reference date is 86,400 seconds.
    EXPECT_EQ(known->get<PlistDate>()->secondsSinceReferenceDate, 86'400);
}

TEST(PropertyList, ReadsABundleInformationFileWithByteOrderMark) {
    // Starts with a byte order mark and carries a DOCTYPE, both of which the reader must pass
    // over.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>CFBundleIdentifier</key><string>com.example.Notes</string>\n"
        "  <key>CFBundleName</key><string>Notes &amp; More</string>\n"
        "  <key>LSRequiresNativeExecution</key><true/>\n"
        "  <key>CFBundleVersion</key><integer>12</integer>\n"
        "</dict></plist>\n";
    auto info = PropertyList::parse(xml);
    ASSERT_TRUE(info.ok()) << info.error().message;
    EXPECT_EQ(info->stringFor("CFBundleIdentifier"), "com.example.Notes");
    EXPECT_EQ(info->stringFor("CFBundleName"), "Notes & More");
    EXPECT_EQ(info->stringFor("CFBundleVersion"), std::nullopt);  // an integer, not text
    EXPECT_EQ(info->stringFor("Missing"), std::nullopt);
    EXPECT_EQ(*info->find("LSRequiresNativeExecution"), PlistValue(true));
    // find on a value that is not a dictionary gives null rather than failing.
    EXPECT_EQ(PlistValue(PlistArray{}).find("CFBundleName"), nullptr);
}

TEST(PropertyList, MalformedInputIsAnErrorNotACrash) {
    const std::vector<std::string> inputs = {
        "",
        "\xEF\xBB\xBF",
        "garbage",
        "<plist>",
        "<plist><dict><string>value without key</string></dict></plist>",
        "<plist><array><string>unclosed</string></plist>",
        "bplist00",
        "bplist00" + std::string(40, '\xFF'),
        binaryPlist({arrayOf({7})}),  // a reference past the last object
    };
    // Each input must be refused with a non-empty message; the last is one array whose single
    // reference, 7, points past the only object.
    for (const auto& input : inputs) {
        SCOPED_TRACE(input);
        auto parsed = PropertyList::parse(input);
        EXPECT_FALSE(parsed.ok());
        if (!parsed.ok()) {
            EXPECT_FALSE(parsed.error().message.empty());
        }
    }
}

TEST(PropertyList, EveryTruncationOfABinaryListIsRefused) {
    const auto bytes = PropertyList::toBinary(everyKind());
    // Every prefix, from zero bytes up to one byte short of the whole, must be refused, so no
    // partial read passes as complete.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        auto parsed = PropertyList::parse(std::span(bytes.data(), length));
        EXPECT_FALSE(parsed.ok()) << "accepted the first " << length << " bytes";
    }
}

TEST(PropertyList, HostileStructuresAreRefused) {
    // An 8-level tree of 20 shared references expands to 20^7 objects from 200 bytes.
    std::vector<std::string> bomb;
    // Level L holds 20 references to object L + 1, and a string ends the tree after level 6, so
    // each level multiplies the references to follow by 20.
    for (std::uint16_t level = 0; level < 7; ++level) bomb.push_back(arrayOf(std::vector<std::uint16_t>(20, level + 1)));
    bomb.push_back("\x51x");
    std::vector<std::string> chain;
    // Each of the 2000 arrays refers to the next one and the chain ends in a string, so it is
    // about 2000 levels deep.
    for (std::uint16_t i = 0; i < 2000; ++i) chain.push_back(arrayOf({static_cast<std::uint16_t>(i + 1)}));
    chain.push_back("\x51x");
    std::string deepXml = "<plist>";
    // 100,000 nested arrays, deep enough to draw the nested-too-deeply error.
    for (int i = 0; i < 100'000; ++i) deepXml += "<array>";
    for (int i = 0; i < 100'000; ++i) deepXml += "</array>";
    deepXml += "</plist>";

    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    // A self-reference and a two-array cycle must be reported as such, not as depth or count
    // errors.
    for (const auto& c : {Case{"array holding itself", binaryPlist({arrayOf({0})}), "refers to itself"},
                          Case{"cycle through two arrays", binaryPlist({arrayOf({1}), arrayOf({0})}), "refers to itself"},
                          Case{"shared-reference bomb", binaryPlist(bomb), "too many objects"},
                          Case{"deep binary chain", binaryPlist(chain), "nested too deeply"},
                          Case{"deep XML", deepXml, "nested too deeply"}}) {
        SCOPED_TRACE(c.what);
        auto parsed = PropertyList::parse(c.bytes);
        ASSERT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error().message.find(c.expected), std::string::npos) << parsed.error().message;
    }

    // Modest sharing is fine: libplist's own writer shares equal strings.
    auto shared = PropertyList::parse(binaryPlist({arrayOf({1, 1, 1}), "\x51x"}));
    ASSERT_TRUE(shared.ok()) << shared.error().message;
    EXPECT_EQ(*shared, PlistValue(PlistArray{"x", "x", "x"}));
}

TEST(PropertyList, KeyedArchiveReferencesAndBadTextAreMadeSafe) {
    // {"a": UID 5}
    auto archive = PropertyList::parse(binaryPlist({"\xD1\x00\x01\x00\x02"s, "\x51" "a", "\x80\x05"}));
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    // The UID is read as a dictionary with a single CF$UID key holding its number.
    EXPECT_EQ(*archive, PlistValue(PlistDictionary{{"a", PlistDictionary{{"CF$UID", 5}}}}));

    // Text with NUL characters used to stop the process inside libplist.
    for (const auto& text : {"\x53" "x\0y"s, "\x63\0x\0\0\0y"s /* UTF-16 */}) {
        // Both the key and the value contain a NUL; the key survives as the only entry, and only
        // the value's leading x is checked.
        auto withNul = PropertyList::parse(binaryPlist({"\xD1\x00\x01\x00\x02"s, "\x53" "a\0b"s, text}));
        ASSERT_TRUE(withNul.ok()) << withNul.error().message;
        ASSERT_EQ(withNul->get<PlistDictionary>()->size(), 1u);
        EXPECT_TRUE(withNul->get<PlistDictionary>()->begin()->second.get<std::string>()->starts_with("x"));
    }
    auto utf16KeyWithNul = PropertyList::parse(binaryPlist({"\xD1\x00\x01\x00\x02"s, "\x63\0a\0\0\0b"s, "\x51x"}));
    // A UTF-16 key with an embedded NUL is refused outright, unlike the ASCII key with a NUL
    // above.
    EXPECT_FALSE(utf16KeyWithNul.ok());

    auto badText = PropertyList::parse(std::string("<plist><string>ok\xFF\xC3</string></plist>"));
    ASSERT_TRUE(badText.ok());
    // Each of the two stray bytes becomes its own U+FFFD.
    EXPECT_EQ(*badText->get<std::string>(), "ok\uFFFD\uFFFD");

    // An ASCII-typed string holding other bytes: each malformed sequence becomes one U+FFFD.
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"caf\xE9", "caf\uFFFD"},
        {"\xC0\x80x", "\uFFFDx"},         // overlong
        {"\xE6\x97", "\uFFFD"},           // cut short
        {"\xED\xA0\x80!", "\uFFFD!"},      // surrogate
        {"\xF4\x90\x80\x80", "\uFFFD"},   // past U+10FFFF
        {"\xE6\x97\xA5\xF0\x9F\x98\x80", "日😀"},
    };
    for (const auto& c : cases) {
        // The marker adds the byte count to 0x50; every case is short enough for this single byte
        // to hold its length.
        const char marker = static_cast<char>(0x50 + c.bytes.size());
        auto parsed = PropertyList::parse(binaryPlist({std::string(1, marker) + c.bytes}));
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        EXPECT_EQ(*parsed->get<std::string>(), c.text) << c.text;
    }
}

TEST(PropertyList, ReadFileRefusesOversizedAndMissingFiles) {
    const auto path = temporaryFile("info.plist");
    const std::string xml = PropertyList::toXml(everyKind());
    std::ofstream(path) << xml;
    auto read = PropertyList::readFile(path);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, everyKind());

    // A limit one byte below the file's size must be refused with a message containing "larger".
    auto oversized = PropertyList::readFile(path, xml.size() - 1);
    ASSERT_FALSE(oversized.ok());
    EXPECT_NE(oversized.error().message.find("larger"), std::string::npos);

    std::filesystem::remove(path);
    // A missing file is an error, not an empty list.
    EXPECT_FALSE(PropertyList::readFile(path).ok());
}

TEST(PropertyList, IntegersCompareByValueAndAbsentValuesAreLeftOut) {
    EXPECT_EQ(PlistValue(std::uint64_t{7}), PlistValue(7));
    // A uint64 value that fits is kept as int64, so get<std::int64_t> finds it.
    EXPECT_NE(PlistValue(std::uint64_t{7}).get<std::int64_t>(), nullptr);
    PlistValue unnormalised;
    // Setting value directly skips that conversion, yet comparison still goes by numeric value.
    unnormalised.value = std::uint64_t{7};
    EXPECT_EQ(unnormalised, PlistValue(7));
    // -1 and the unsigned maximum share a bit pattern but differ in value; likewise the integer 1
    // differs from 1.0 and from true.
    EXPECT_NE(PlistValue(-1), PlistValue(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_NE(PlistValue(1), PlistValue(1.0));
    EXPECT_NE(PlistValue(1), PlistValue(true));

    // An absent value inside a dictionary is left out of the XML, so its key disappears on reading
    // back.
    PlistValue withGaps = PlistDictionary{{"kept", 1}, {"absent", PlistValue()}};
    auto back = PropertyList::parse(PropertyList::toXml(withGaps));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, PlistValue(PlistDictionary{{"kept", 1}}));
    // An absent top-level value writes nothing in either format.
    EXPECT_TRUE(PropertyList::toXml(PlistValue()).empty());
    EXPECT_TRUE(PropertyList::toBinary(PlistValue()).empty());
}
