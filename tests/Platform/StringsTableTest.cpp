/*
 * Exercises StringsTable::parse on the text form of strings files, including comments, escapes,
 * unquoted words and repeated keys, and on its line-numbered error messages. It also covers UTF-16
 * input in both byte orders with or without a mark, binary and XML property lists, and readFile's
 * size cap and file-name prefix. parseText passes a string's bytes unchanged, while utf16 encodes
 * UTF-16 text in the requested byte order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Text/PropertyList.hpp"
#include "Platform/Text/StringsTable.hpp"

using namespace tilio;
using Table = StringsTable::Table;

namespace {

Result<Table> parseText(std::string_view text) {
    // Reinterprets the characters as bytes, so literal text reaches the same byte-span entry point
    // that file contents and UTF-16 buffers use.
    return StringsTable::parse({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Writes each UTF-16 code unit as two bytes, the high byte first when bigEndian, after U+FEFF when
// mark is set; 'A' (0x0041) becomes 00 41 big-endian or 41 00 little-endian.
std::vector<std::uint8_t> utf16(std::u16string_view text, bool bigEndian, bool mark) {
    std::vector<std::uint8_t> bytes;
    auto put = [&](char16_t unit) {
        bytes.push_back(static_cast<std::uint8_t>(bigEndian ? unit >> 8 : unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(bigEndian ? unit & 0xFF : unit >> 8));
    };
    if (mark) put(0xFEFF);
    for (char16_t unit : text) put(unit);
    return bytes;
}

}  // namespace

TEST(StringsTable, ReadsTheTextForm) {
    struct Case {
        const char* name;
        std::string text;
        Table expected;
    } cases[] = {
        {"empty", "", {}},
        {"comments only", "/* header */\n// line\n", {}},
        {"plain entries", "\"Open\" = \"打开\";\n\"Cancel\"=\"取消\" ;", {{"Open", "打开"}, {"Cancel", "取消"}}},
        {"comments between tokens", "/* a */ \"k\" /* b */ = // c\n \"v\" /* d */ ;", {{"k", "v"}}},
        {"escapes", R"("a\"b" = "x\ny\tz\\w\'q";)", {{"a\"b", "x\ny\tz\\w'q"}}},
        {"unicode escapes", R"("k" = "\U00e9\u65e5\UD83D\UDE00";)", {{"k", "é日😀"}}},
        {"short and octal escapes", R"("k" = "\U41\101\7";)", {{"k", "AA\a"}}},
        {"unquoted words", "Title = Settings.window_1;\nkey-2 = \"v\";", {{"Title", "Settings.window_1"}, {"key-2", "v"}}},
        {"key alone", "\"Done\";", {{"Done", "Done"}}},
        {"placeholders kept", "\"Uninstall %@?\" = \"卸载 %@？\";", {{"Uninstall %@?", "卸载 %@？"}}},
        {"later entry wins", "\"k\" = \"1\"; \"k\" = \"2\";", {{"k", "2"}}},
        {"byte-order mark", "\xEF\xBB\xBF\"k\" = \"v\";", {{"k", "v"}}},
        {"line break inside a value", "\"k\" = \"two\nlines\";", {{"k", "two\nlines"}}},
    };
    // Each case is parsed on its own; a failed parse stops the test with the case name and the
    // parser's message, while a wrong table only marks that case as failed.
    for (const auto& c : cases) {
        auto table = parseText(c.text);
        ASSERT_TRUE(table.ok()) << c.name << ": " << table.error().message;
        EXPECT_EQ(*table, c.expected) << c.name;
    }
}

TEST(StringsTable, MalformedTextFailsWithItsLine) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"\"a\" = \"b\"", "line 1: expected ';' after the entry \"a\" that starts on line 1"},
        {"\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";", "line 3: expected ';' after the entry \"c\" that starts on line 2"},
        {"\n\n\"a\" = \"never closed;", "line 3: a quoted string is never closed"},
        {"\"a\" = \"b\";\n/* open", "line 2: a comment is never closed"},
        {"\"a\" = ;", "line 1: expected a quoted string, found ';'"},
        {"\"a\" =", "line 1: the value of \"a\" is missing"},
        {"\n= \"b\";", "line 2: expected a quoted string, found '='"},
        {"\"a\" = \"\\Uzz\";", "line 1: \\U is not followed by hexadecimal digits"},
        {"\"a\" = \"\\UD83D\";", "line 1: a \\U escape leaves half of a surrogate pair"},
        {"\"a\" = \"\\UDE00\";", "line 1: a \\U escape leaves half of a surrogate pair"},
        {"\"a\" = \"ok\";\n\"b\" = \"caf\xE9\";", "line 2: the text is not UTF-8"},
        {"\"a\" = \xE6\x97\xA5;", "line 1: expected a quoted string, found a non-ASCII character outside quotes"},
        {std::string("\"a\" = \"b\";\0", 11), "line 1: expected a quoted string, found a NUL byte"},
    };
    for (const auto& c : cases) {
        auto table = parseText(c.text);
        // The assertion stops the test here, so error() is read only from a failed result.
        ASSERT_FALSE(table.ok()) << c.text;
        EXPECT_EQ(table.error().message, c.message) << c.text;
    }
}

// All four combinations of byte order and mark are run, so without a mark the byte order has to be
// recognised from the bytes themselves; the smiley lies outside the Basic Multilingual Plane and
// checks that a surrogate pair becomes one UTF-8 character.
TEST(StringsTable, ReadsUtf16WithOrWithoutAMark) {
    const std::u16string text = u"/* 注释 */\n\"Open\" = \"開く\";\n\"Smile\" = \"\U0001F600\";";
    const Table expected{{"Open", "開く"}, {"Smile", "😀"}};
    for (bool bigEndian : {false, true})
        for (bool mark : {true, false}) {
            auto bytes = utf16(text, bigEndian, mark);
            auto table = StringsTable::parse(bytes);
            ASSERT_TRUE(table.ok()) << table.error().message;
            EXPECT_EQ(*table, expected);
        }
    auto broken = utf16(u"\"a\" = \"b\";\n\"c\" = \"\xD800\";", false, true);
    auto table = StringsTable::parse(broken);
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.error().message, "line 2: an unpaired UTF-16 surrogate");
}

TEST(StringsTable, ReadsBinaryAndXmlPropertyLists) {
    // Count holds an integer and is absent from expected, so a non-string value is dropped while
    // the parse still succeeds.
    PlistDictionary dictionary{{"Open", PlistValue("打开")}, {"Count", PlistValue(3)}, {"Done", PlistValue("完成")}};
    const Table expected{{"Done", "完成"}, {"Open", "打开"}};
    auto binary = PropertyList::toBinary(dictionary);
    auto fromBinary = StringsTable::parse(binary);
    ASSERT_TRUE(fromBinary.ok()) << fromBinary.error().message;
    EXPECT_EQ(*fromBinary, expected);

    // The XML form goes through parseText, so the same entry point has to recognise XML from its
    // content.
    auto fromXml = parseText(PropertyList::toXml(dictionary));
    ASSERT_TRUE(fromXml.ok()) << fromXml.error().message;
    EXPECT_EQ(*fromXml, expected);

    // A property list whose top level is an array fails, and so does text that starts with the
    // binary signature but is cut short.
    EXPECT_FALSE(parseText(PropertyList::toXml(PlistArray{PlistValue("a")})).ok());
    EXPECT_FALSE(parseText("bplist00 truncated").ok());
}

TEST(StringsTable, ReadingAFileIsCappedAndNamesTheFile) {
    // The folder name carries the process id so that concurrent test runs do not share files.
    auto folder = std::filesystem::temp_directory_path() / ("tilio-strings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto file = folder / "Localizable.strings";
    // Each temporary ofstream is flushed and closed at the end of its statement, so readFile sees
    // the whole text.
    std::ofstream(file) << "\"a\" = \"b\";\n\"c\" = ";
    auto table = StringsTable::readFile(file);
    ASSERT_FALSE(table.ok());
    // readFile puts the file's path and ": " before the parser's message.
    EXPECT_EQ(table.error().message, file.string() + ": line 2: the value of \"c\" is missing");
    std::ofstream(file) << "\"a\" = \"b\";";
    EXPECT_TRUE(StringsTable::readFile(file).ok());
    // The file holds 10 bytes, so a cap of 5 has to make reading fail; a file that does not exist
    // fails as well.
    EXPECT_FALSE(StringsTable::readFile(file, 5).ok());
    EXPECT_FALSE(StringsTable::readFile(folder / "missing.strings").ok());
    std::filesystem::remove_all(folder);
}
