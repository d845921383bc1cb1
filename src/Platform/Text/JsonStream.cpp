/*
 * Turns a sequence of begin, key and value calls into JSON text appended to a string the caller
 * owns. The static appendString and appendNumber handle escaping and number layout. The streaming
 * methods use depth_, first_ and afterKey_ to place commas, line breaks and indentation. Each
 * value method starts with beforeValue, which writes nothing right after a key or at top level and
 * otherwise calls separate; key always calls separate. The caller must pair begin and end calls
 * and put a key before each value inside an object, because nothing here checks either.
 */
#include "Platform/Text/JsonStream.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/Text/Utf8.hpp"

namespace tilio {

namespace {

// Printable ASCII that is written as it is.
constexpr auto plainAscii = [] {
    std::array<bool, 256> table{};
    // Slash is left out even when slashes are not escaped; it then falls through the switch in
    // appendString to the branch that just steps past it.
    for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\' && c != '/';
    return table;
}();

// True when none of the eight bytes at `p` needs more than copying: none is
// below 0x20, at or above 0x80, a quote, a backslash or (when escaped) a slash.
bool eightPlain(const char* p, bool escapeSlashes) {
    // These masks let one 64-bit load test eight bytes at once. A spurious hit only sends those
    // bytes through the byte-by-byte path, so it costs time but never changes the output.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    // Nonzero when some byte of v is zero. XOR with a repeated byte turns each matching byte into
    // zero, which is how quote, backslash and slash are found.
    auto anyZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    // The first term flags bytes below 0x20, and the second flags bytes with the top bit set,
    // which appendString must check as UTF-8.
    std::uint64_t special = ((x - ones * 0x20) & ~x & highs) | (x & highs) | anyZero(x ^ (ones * '"')) |
                            anyZero(x ^ (ones * '\\'));
    if (escapeSlashes) special |= anyZero(x ^ (ones * '/'));
    return special == 0;
}

}  // namespace

JsonStream::JsonStream(std::string& out) : JsonStream(out, Options{}) {}

void JsonStream::appendString(std::string& out, std::string_view text, bool escapeSlashes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t runStart = 0;
    // Bytes that need no escaping are not copied one by one. They pile up as the run from runStart
    // and are copied in one append just before an escape or replacement, or at the end.
    auto flush = [&](std::size_t end) { out.append(text.data() + runStart, end - runStart); };
    for (std::size_t i = 0; i < text.size();) {
        // Fast path: eight plain bytes join the pending run. It runs only while eight bytes
        // remain, and the tail is handled byte by byte.
        if (i + 8 <= text.size() && eightPlain(text.data() + i, escapeSlashes)) {
            i += 8;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (plainAscii[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A valid multibyte sequence is kept as it is, by leaving it in the run.
            std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                // Invalid bytes (possible in Linux file names) cannot be written as
                // JSON text; U+FFFD keeps the document readable.
                flush(i);
                out += "\xEF\xBF\xBD";
                // Only the single offending byte is replaced and skipped; scanning resumes at the
                // next byte.
                runStart = ++i;
            } else {
                i += length;
            }
            continue;
        }
        const char* escape = nullptr;
        switch (c) {
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '/': escape = escapeSlashes ? "\\/" : nullptr; break;
            case '\b': escape = "\\b"; break;
            case '\f': escape = "\\f"; break;
            case '\n': escape = "\\n"; break;
            case '\r': escape = "\\r"; break;
            case '\t': escape = "\\t"; break;
            default: break;
        }
        if (escape) {
            flush(i);
            out += escape;
            runStart = ++i;
        } else if (c < 0x20) {
            flush(i);
            const char control[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(control, sizeof control);
            runStart = ++i;
        } else {
            // Reached only by a slash when slashes are not escaped; it stays in the run.
            ++i;
        }
    }
    // Copies whatever unescaped run remains after the last special byte.
    flush(text.size());
    out += '"';
}

// The shortest digits that read back to the same double, laid out in decimal
// notation for decimal exponents from -4 up to magnitudes of 2^54 and in
// exponential notation ("1e-05", "1.5e+20") beyond; integral values carry no ".0".
void JsonStream::appendNumber(std::string& out, double number) {
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    char buffer[40];
    // Shortest round-trip digits in scientific form, for example 1234.5 gives "1.2345e+03". Forty
    // bytes is more than any double needs here.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    char digitBuffer[sizeof buffer];
    std::size_t digitCount = 0;
    // Drops the decimal point so only the significant digits remain: "1.2345e+03" becomes digits
    // "12345" and exponent 3.
    for (char c : text.substr(0, e))
        if (c != '.') digitBuffer[digitCount++] = c;
    const std::string_view digits(digitBuffer, digitCount);
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    const int pointPosition = exponent + 1;  // digits "d1d2..." mean 0.d1d2... x 10^pointPosition
    const auto count = static_cast<int>(digits.size());
    // Small exponents and magnitudes above 2^54 use exponential form. For example 1e-5 becomes
    // "1e-05" and 1e17 becomes "1e+17", while 1e16 stays in decimal form.
    if (pointPosition < -3 || std::fabs(number) > 0x1.0p54) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits.substr(1));
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        // The exponent always has at least two digits, as in "e+05".
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (pointPosition <= 0) {
        // For example 0.001 gives digits "1" and pointPosition -2, which is written as "0.001".
        out += "0.";
        out.append(static_cast<std::size_t>(-pointPosition), '0');
        out += digits;
    } else if (pointPosition >= count) {
        // For example 100 gives digits "1" and pointPosition 3, so two zeros are padded and the
        // result is "100". Negative zero comes out as "-0".
        out += digits;
        out.append(static_cast<std::size_t>(pointPosition - count), '0');
    } else {
        // For example 1234.5 gives pointPosition 4, which splits "12345" into "1234" and "5".
        out.append(digits.substr(0, static_cast<std::size_t>(pointPosition)));
        out += '.';
        out.append(digits.substr(static_cast<std::size_t>(pointPosition)));
    }
}

void JsonStream::separate() {
    // Every element after the first in a container is preceded by a comma. When pretty-printing,
    // each element then starts on its own line, indented two spaces per level.
    if (!first_) out_ += options_.prettyPrinted ? ",\n" : ",";
    first_ = false;
    if (options_.prettyPrinted) out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

void JsonStream::beforeValue() {
    // A value right after its key goes on the key's line, so no comma or indent is written.
    if (afterKey_)
        afterKey_ = false;
    else if (depth_ > 0)
        separate();
}

void JsonStream::open(char bracket) {
    beforeValue();
    out_ += bracket;
    // Pretty-printed output breaks the line after the bracket. Together with close this gives an
    // empty container its two line breaks, "[\n\n]".
    if (options_.prettyPrinted) out_ += '\n';
    ++depth_;
    first_ = true;
}

void JsonStream::close(char bracket) {
    // Decrements first so the closing bracket is indented at the level of its opening line.
    --depth_;
    if (options_.prettyPrinted) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    out_ += bracket;
    // The container just closed counts as an element of its parent, so the parent's next element
    // is preceded by a comma.
    first_ = false;
}

void JsonStream::key(std::string_view name) {
    separate();
    appendString(out_, name, options_.escapeSlashes);
    out_ += options_.prettyPrinted ? " : " : ":";
    // Consumed by the next value's beforeValue.
    afterKey_ = true;
}

void JsonStream::value(std::string_view text) {
    beforeValue();
    appendString(out_, text, options_.escapeSlashes);
}

void JsonStream::value(double number) {
    beforeValue();
    appendNumber(out_, number);
}

void JsonStream::value(std::int64_t number) {
    beforeValue();
    // Twenty-four bytes hold any 64-bit integer, whose longest form is twenty characters including
    // the sign.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, result.ptr);
}

void JsonStream::value(std::uint64_t number) {
    beforeValue();
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, result.ptr);
}

void JsonStream::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
}

void JsonStream::null() {
    beforeValue();
    out_ += "null";
}

}  // namespace tilio
