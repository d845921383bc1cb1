#include "Platform/JsonWriter.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tilio {

namespace {

using nlohmann::json;

// Length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

class Writer {
public:
    Writer(std::string& out, JsonWriter::Options options) : out_(out), options_(options) {}

    void value(const json& v, int depth) {
        switch (v.type()) {
            case json::value_t::null:
            case json::value_t::discarded: out_ += "null"; break;
            case json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
            case json::value_t::number_integer: integer(v.get<std::int64_t>()); break;
            case json::value_t::number_unsigned: integer(v.get<std::uint64_t>()); break;
            case json::value_t::number_float: JsonWriter::appendNumber(out_, v.get<double>()); break;
            case json::value_t::string:
                JsonWriter::appendString(out_, v.get_ref<const std::string&>(), options_.escapeSlashes);
                break;
            case json::value_t::binary: {
                json bytes = json::array();
                for (auto b : v.get_binary()) bytes.push_back(b);
                value(bytes, depth);
                break;
            }
            case json::value_t::array: array(v, depth); break;
            case json::value_t::object: object(v, depth); break;
        }
    }

private:
    template <typename Int>
    void integer(Int n) {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
        out_.append(buffer, result.ptr);
    }

    void newlineAndIndent(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    // Pretty-printed containers open and close on lines of their own even when
    // empty: "[\n\n]" at the top level, the closing bracket indented when nested.
    void array(const json& v, int depth) {
        out_ += '[';
        if (options_.prettyPrinted) out_ += '\n';
        bool first = true;
        for (const auto& element : v) {
            if (!first) out_ += options_.prettyPrinted ? ",\n" : ",";
            first = false;
            if (options_.prettyPrinted) out_.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
            value(element, depth + 1);
        }
        if (options_.prettyPrinted) newlineAndIndent(depth);
        out_ += ']';
    }

    // nlohmann::json keeps object members in a std::map, so iteration is already
    // in ascending byte order of the UTF-8 keys (which is code point order).
    void object(const json& v, int depth) {
        out_ += '{';
        if (options_.prettyPrinted) out_ += '\n';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out_ += options_.prettyPrinted ? ",\n" : ",";
            first = false;
            if (options_.prettyPrinted) out_.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
            JsonWriter::appendString(out_, it.key(), options_.escapeSlashes);
            out_ += options_.prettyPrinted ? " : " : ":";
            value(*it, depth + 1);
        }
        if (options_.prettyPrinted) newlineAndIndent(depth);
        out_ += '}';
    }

    std::string& out_;
    JsonWriter::Options options_;
};

}  // namespace

std::string JsonWriter::write(const nlohmann::json& value, Options options) {
    std::string out;
    Writer(out, options).value(value, 0);
    return out;
}

void JsonWriter::appendString(std::string& out, std::string_view text, bool escapeSlashes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) { out.append(text.data() + runStart, end - runStart); };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                // Invalid bytes (possible in Linux file names) cannot be written as
                // JSON text; U+FFFD keeps the document readable.
                flush(i);
                out += "\xEF\xBF\xBD";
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
            ++i;
        }
    }
    flush(text.size());
    out += '"';
}

// The shortest digits that read back to the same double, laid out in decimal
// notation for decimal exponents from -4 up to magnitudes of 2^54 and in
// exponential notation ("1e-05", "1.5e+20") beyond; integral values carry no ".0".
void JsonWriter::appendNumber(std::string& out, double number) {
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits;
    digits.reserve(20);
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    const int pointPosition = exponent + 1;  // digits "d1d2..." mean 0.d1d2... x 10^pointPosition
    const auto count = static_cast<int>(digits.size());
    if (pointPosition < -3 || std::fabs(number) > 0x1.0p54) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (pointPosition <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-pointPosition), '0');
        out += digits;
    } else if (pointPosition >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(pointPosition - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(pointPosition));
        out += '.';
        out.append(digits, static_cast<std::size_t>(pointPosition));
    }
}

}  // namespace tilio
