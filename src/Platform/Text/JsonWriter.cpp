/*
 * Writes an nlohmann::json document as text by walking it recursively and replaying every node
 * into a JsonStream, so both produce identical formatting. The pretty-printing and slash-escaping
 * options are passed on to the stream.
 */
#include "Platform/Text/JsonWriter.hpp"

#include <cstdint>

#include "Platform/Text/JsonStream.hpp"

namespace tilio {

namespace {

using nlohmann::json;

// nlohmann::json keeps object members in a std::map, so iteration is already
// in ascending byte order of the UTF-8 keys (which is code point order).
void emit(JsonStream& stream, const json& v) {
    switch (v.type()) {
        case json::value_t::null:
        // A discarded value, which nlohmann::json uses for a failed parse, is written as null like
        // a real null.
        case json::value_t::discarded: stream.null(); break;
        case json::value_t::boolean: stream.value(v.get<bool>()); break;
        case json::value_t::number_integer: stream.value(v.get<std::int64_t>()); break;
        case json::value_t::number_unsigned: stream.value(v.get<std::uint64_t>()); break;
        case json::value_t::number_float: stream.value(v.get<double>()); break;
        case json::value_t::string: stream.value(std::string_view(v.get_ref<const std::string&>())); break;
        case json::value_t::binary:
            // Binary payloads have no JSON form, so each byte is written as an integer in an
            // array.
            stream.beginArray();
            for (auto b : v.get_binary()) stream.value(static_cast<std::int64_t>(b));
            stream.endArray();
            break;
        case json::value_t::array:
            stream.beginArray();
            for (const auto& element : v) emit(stream, element);
            stream.endArray();
            break;
        case json::value_t::object:
            stream.beginObject();
            for (auto it = v.begin(); it != v.end(); ++it) {
                stream.key(it.key());
                emit(stream, *it);
            }
            stream.endObject();
            break;
    }
}

}  // namespace

std::string JsonWriter::write(const nlohmann::json& value, Options options) {
    std::string out;
    // The stream appends to out, which must outlive it; both live until the text is returned.
    JsonStream stream(out, {.prettyPrinted = options.prettyPrinted, .escapeSlashes = options.escapeSlashes});
    emit(stream, value);
    return out;
}

}  // namespace tilio
