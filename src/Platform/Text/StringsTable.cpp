/*
 * Turns the bytes of a `.strings` table into a key-to-value map. StringsTable::parse sends binary
 * property lists straight to PropertyList. Otherwise it works out the encoding from a byte-order
 * mark or from where zero bytes sit, converts UTF-16 to UTF-8 or checks that the text is already
 * UTF-8, then hands XML property lists to PropertyList and everything else to TextParser.
 * TextParser walks one string_view with a byte offset and a line counter, so each of its errors is
 * prefixed with the line it occurs on. readFile adds loading under a size limit and prefixes
 * errors with the path.
 */
#include "Platform/Text/StringsTable.hpp"

#include <string_view>

#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Text/PropertyList.hpp"
#include "Platform/Text/Utf8.hpp"

namespace tilio {

namespace {

using TableResult = Result<StringsTable::Table>;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// UTF-16 to UTF-8; an unpaired surrogate is an error on its line.
Result<std::string> fromUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
    // UTF-16 needs whole two-byte units, so an odd size is rejected before any decoding.
    if (bytes.size() % 2 != 0) return Result<std::string>::failure("the UTF-16 text has an odd number of bytes");
    std::string out;
    // A rough capacity guess: each ASCII unit becomes one UTF-8 byte, so the output is usually
    // about half this size.
    out.reserve(bytes.size());
    int line = 1;
    auto unit = [&](std::size_t i) -> char32_t {
        // Assembles one 16-bit unit from the byte pair at i in the chosen byte order.
        return bigEndian ? (char32_t(bytes[i]) << 8 | bytes[i + 1]) : (char32_t(bytes[i + 1]) << 8 | bytes[i]);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // A high surrogate followed by a low one is combined into one code point. For example,
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Because the size is even, i +
        // 2 < size means a further unit exists.
        if (c >= 0xD800 && c <= 0xDBFF && i + 2 < bytes.size()) {
            char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Anything still in the surrogate range here is a lone high or lone low unit.
        if (isSurrogate(c))
            return Result<std::string>::failure("line " + std::to_string(line) + ": an unpaired UTF-16 surrogate");
        if (c == '\n') ++line;
        appendUtf8(out, c);
    }
    return out;
}

// The line of the first byte that is not UTF-8, or 0 when all are.
int firstInvalidUtf8Line(std::string_view text) {
    // Lines are counted from 1 by newline bytes, so the reported line matches what an editor
    // shows.
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        // A sequence length of 0 marks the first byte that does not start a valid sequence.
        if (length == 0) return line;
        if (text[i] == '\n') ++line;
        i += length;
    }
    return 0;
}

bool isUnquotedCharacter(char c) {
    // The characters allowed in an unquoted string. Bytes of 0x80 and above are excluded, so
    // non-ASCII text must be quoted.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

// Returns -1 for anything that is not a hexadecimal digit. Callers use this both to test and to
// convert.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text form: entries "key" = "value"; or "key"; (the key as its own value),
// strings quoted or made of word characters, /* */ and // comments between tokens.
class TextParser {
public:
    // Holds only a view, so the text must outlive the parser.
    explicit TextParser(std::string_view text) : text_(text) {}

    // Empty or comment-only input gives an empty table. A repeated key keeps the value of its last
    // entry because the map entry is overwritten.
    TableResult parse() {
        StringsTable::Table table;
        while (true) {
            if (!skipSpaceAndComments()) return failure(error_);
            if (atEnd()) return table;
            std::string key, value;
            // Remembered so that a missing ';' can point back to where the entry began, which may
            // be several lines earlier.
            const int entryLine = line_;
            if (!readString(key)) return failure(error_);
            if (!skipSpaceAndComments()) return failure(error_);
            // peek() returns '\0' at the end, so a key ending the text falls through to the
            // key-as-value branch and then fails on the missing ';'.
            if (peek() == '=') {
                ++pos_;
                if (!skipSpaceAndComments()) return failure(error_);
                // Gives a clearer message than readString's generic one when the text stops right
                // after '='.
                if (atEnd()) return failure(at(line_) + "the value of \"" + key + "\" is missing");
                if (!readString(value)) return failure(error_);
                if (!skipSpaceAndComments()) return failure(error_);
            } else {
                value = key;
            }
            if (peek() != ';')
                return failure(at(line_) + "expected ';' after the entry \"" + key + "\" that starts on line " +
                               std::to_string(entryLine));
            ++pos_;
            table[std::move(key)] = std::move(value);
        }
    }

private:
    // Lets parse() return an error directly, while the helpers below store theirs in error_
    // through fail() and return false.
    static TableResult failure(std::string message) { return TableResult::failure(std::move(message)); }
    static std::string at(int line) { return "line " + std::to_string(line) + ": "; }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    // Returns false so callers can write `return fail(...)` inside bool helpers.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // Returns false only for a block comment that is never closed. A `//` comment stops before its
    // newline, so the next loop pass still counts that line.
    bool skipSpaceAndComments() {
        while (!atEnd()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (!atEnd() && text_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                const int start = line_;
                pos_ += 2;
                while (true) {
                    if (atEnd()) return fail(at(start) + "a comment is never closed");
                    if (text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                        pos_ += 2;
                        break;
                    }
                    if (text_[pos_] == '\n') ++line_;
                    ++pos_;
                }
            } else {
                return true;
            }
        }
        return true;
    }

    bool readString(std::string& out) {
        char c = peek();
        if (c == '"') return readQuoted(out);
        if (isUnquotedCharacter(c)) {
            while (!atEnd() && isUnquotedCharacter(text_[pos_])) out += text_[pos_++];
            return true;
        }
        // The end of the text is checked before NUL because peek() returns '\0' in both cases.
        std::string shown = atEnd() ? "the end of the text" : c == '\0' ? "a NUL byte" : std::string("'") + c + "'";
        // A lead byte of a UTF-8 sequence would print as a broken character, so it is described
        // instead of shown.
        if (static_cast<unsigned char>(c) >= 0x80) shown = "a non-ASCII character outside quotes";
        return fail(at(line_) + "expected a quoted string, found " + shown);
    }

    bool readQuoted(std::string& out) {
        // Unclosed-string errors name the line of the opening quote, not the line where the text
        // ran out.
        const int start = line_;
        ++pos_;
        // A high surrogate written as an escape only becomes a character once the next escape
        // supplies its low half. Anything else arriving first is an error.
        char16_t pendingHigh = 0;  // a \U high surrogate waiting for its low half
        auto flushPending = [&]() -> bool {
            if (pendingHigh) return fail(at(line_) + "a \\U escape leaves half of a surrogate pair");
            return true;
        };
        while (true) {
            if (atEnd()) return fail(at(start) + "a quoted string is never closed");
            char c = text_[pos_++];
            if (c == '"') return flushPending();
            if (c != '\\') {
                if (!flushPending()) return false;
                if (c == '\n') ++line_;
                out += c;
                continue;
            }
            if (atEnd()) return fail(at(start) + "a quoted string is never closed");
            char e = text_[pos_++];
            if (e == 'U' || e == 'u') {
                char32_t code = 0;
                int digits = 0;
                // Reads up to four hexadecimal digits and stops early at a non-digit. For example,
                // `\U41x` gives 'A' followed by 'x'.
                for (; digits < 4 && !atEnd() && hexDigitValue(text_[pos_]) >= 0; ++digits)
                    code = code << 4 | static_cast<char32_t>(hexDigitValue(text_[pos_++]));
                if (digits == 0) return fail(at(line_) + "\\" + e + " is not followed by hexadecimal digits");
                // Example: `\UD83D\UDE00` first stores D83D, then this branch combines it with
                // DE00 into U+1F600.
                if (code >= 0xDC00 && code <= 0xDFFF && pendingHigh) {
                    appendUtf8(out, 0x10000 + ((char32_t(pendingHigh) - 0xD800) << 10) + (code - 0xDC00));
                    pendingHigh = 0;
                    continue;
                }
                if (!flushPending()) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    pendingHigh = static_cast<char16_t>(code);
                    continue;
                }
                // Only a lone low surrogate can reach this point, because high ones were held back
                // just above.
                if (isSurrogate(code)) return fail(at(line_) + "a \\U escape leaves half of a surrogate pair");
                appendUtf8(out, code);
                continue;
            }
            if (!flushPending()) return false;
            // Reads one to three octal digits as a code point and stores it as UTF-8. For example,
            // `\101` gives 'A', and `\351` gives U+00E9 as two bytes.
            if (e >= '0' && e <= '7') {
                char32_t code = static_cast<char32_t>(e - '0');
                for (int digits = 1; digits < 3 && !atEnd() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++digits)
                    code = code * 8 + static_cast<char32_t>(text_[pos_++] - '0');
                appendUtf8(out, code);
                continue;
            }
            switch (e) {
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'v': out += '\v'; break;
                // A backslash before a line break keeps the break and still advances the line
                // count.
                case '\n':
                    ++line_;
                    out += '\n';
                    break;
                default: out += e; break;  // \" \' \\ and any other character stand for themselves
            }
        }
    }

    // pos_ is a byte offset into text_. line_ is 1-based. error_ holds the message of the last
    // fail().
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

bool looksLikePropertyList(std::string_view text) {
    // Leading ASCII whitespace is skipped so that an indented or blank-line-led XML list is still
    // recognised.
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    return text.starts_with("<?xml") || text.starts_with("<!DOCTYPE plist") || text.starts_with("<plist");
}

// Only string values are copied. Values of any other type are dropped without an error, and the
// root must be a dictionary.
TableResult fromPropertyList(std::span<const std::uint8_t> bytes) {
    auto parsed = PropertyList::parse(bytes);
    if (!parsed) return TableResult::failure("the property list does not parse: " + parsed.error().message);
    const auto* dictionary = parsed->get<PlistDictionary>();
    if (!dictionary) return TableResult::failure("the property list is not a dictionary");
    StringsTable::Table table;
    for (const auto& [key, value] : *dictionary)
        if (const auto* text = value.get<std::string>()) table.emplace(key, *text);
    return table;
}

}  // namespace

Result<StringsTable::Table> StringsTable::parse(std::span<const std::uint8_t> bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Binary property lists are recognised by their magic prefix before any text-encoding guess,
    // since their bytes would look like neither UTF-8 nor UTF-16.
    if (raw.starts_with("bplist")) return fromPropertyList(bytes);

    std::string utf16Text;
    std::string_view text = raw;
    // Compares the raw leading bytes with a byte-order mark. Inputs shorter than the mark never
    // match.
    auto startsWith = [&](std::initializer_list<std::uint8_t> prefix) {
        return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
    };
    std::optional<bool> utf16BigEndian;
    std::size_t skip = 0;
    if (startsWith({0xEF, 0xBB, 0xBF})) {
        skip = 3;
    } else if (startsWith({0xFE, 0xFF})) {
        utf16BigEndian = true;
        skip = 2;
    } else if (startsWith({0xFF, 0xFE})) {
        utf16BigEndian = false;
        skip = 2;
    } else if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] != 0) {
        utf16BigEndian = true;  // UTF-16 without a mark, told by its first ASCII character
    } else if (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0) {
        utf16BigEndian = false;
    }
    // utf16Text owns the converted UTF-8 that text now views, so it must stay in scope until
    // parsing below finishes.
    if (utf16BigEndian) {
        auto converted = fromUtf16(bytes.subspan(skip), *utf16BigEndian);
        if (!converted) return TableResult::failure(converted.error().message);
        utf16Text = std::move(converted).value();
        text = utf16Text;
    } else {
        text.remove_prefix(skip);
        if (int line = firstInvalidUtf8Line(text))
            return TableResult::failure("line " + std::to_string(line) + ": the text is not UTF-8");
    }
    // The XML test runs after decoding, so a UTF-16 XML property list reaches PropertyList as
    // UTF-8 bytes.
    if (looksLikePropertyList(text))
        return fromPropertyList({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return TextParser(text).parse();
}

Result<StringsTable::Table> StringsTable::readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // maxBytes is passed on to AtomicFile::read. Read errors are returned as they come, while
    // parse errors get the path as a prefix.
    auto bytes = AtomicFile::read(path, maxBytes);
    if (!bytes) return TableResult::failure(bytes.error().message);
    auto table = parse({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    if (!table) return TableResult::failure(path.string() + ": " + table.error().message);
    return table;
}

}  // namespace tilio
