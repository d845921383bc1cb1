/*
 * Serialises an nlohmann::json value into a string by recursive descent. JsonWriter::write makes a
 * Writer over a fresh string, and value() switches on the value's type. Strings and doubles go to
 * JsonStream, and arrays and objects recurse with the nesting depth, which sets the indentation.
 * Object key order is the order in which the json object iterates.
 */
#include "Platform/JsonWriter.hpp"

#include <charconv>
#include <cstdint>

#include "Platform/JsonStream.hpp"

namespace tilio {

namespace {

using nlohmann::json;

class Writer {
public:
    Writer(std::string& out, JsonWriter::Options options) : out_(out), options_(options) {}

    void value(const json& v, int depth) {
        switch (v.type()) {
            case json::value_t::null:
            // A discarded value is written as null.
            case json::value_t::discarded: out_ += "null"; break;
            case json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
            case json::value_t::number_integer: integer(v.get<std::int64_t>()); break;
            case json::value_t::number_unsigned: integer(v.get<std::uint64_t>()); break;
            case json::value_t::number_float: JsonStream::appendNumber(out_, v.get<double>()); break;
            case json::value_t::string:
                JsonStream::appendString(out_, v.get_ref<const std::string&>(), options_.escapeSlashes);
                break;
            // Binary data is written as an array of byte numbers: bytes 1 and 255 become [1,255].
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
        // 24 chars fit any 64-bit integer: the longest forms, -9223372036854775808 and
        // 18446744073709551615, take 20 chars.
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
        out_.append(buffer, result.ptr);
    }

    void newlineAndIndent(int depth) {
        out_ += '\n';
        // Two spaces per level, so depth 2 gives four spaces.
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    // Pretty-printed containers open and close on lines of their own even when
    // empty: "[\n\n]" at the top level, the closing bracket indented when nested.
    void array(const json& v, int depth) {
        out_ += '[';
        // In pretty mode, [1,2] at the top level becomes "[\n  1,\n  2\n]": the elements are
        // indented one level deeper than the brackets.
        if (options_.prettyPrinted) out_ += '\n';
        bool first = true;
        for (const auto& element : v) {
            if (!first) out_ += options_.prettyPrinted ? ",\n" : ",";
            first = false;
            if (options_.prettyPrinted) out_.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
            value(element, depth + 1);
        }
        // The closing newline comes even with no elements, which gives "[\n\n]".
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
            JsonStream::appendString(out_, it.key(), options_.escapeSlashes);
            // The pretty form puts a space on each side of the colon; the compact form uses none.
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
    // The top-level value starts at depth 0, so its closing bracket is unindented.
    Writer(out, options).value(value, 0);
    return out;
}

}  // namespace tilio
