#include "Models/TilioData.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "Models/LayoutDecoder.hpp"
#include "Models/SimdJsonAccess.hpp"
#include "Platform/JsonNesting.hpp"
#include "Platform/JsonStream.hpp"

namespace tilio {

nlohmann::json TilioData::toJson(JsonDateEncoding dates) const {
    return nlohmann::json::parse(encode(dates));
}

Result<TilioData> TilioData::fromJson(const nlohmann::json& object, JsonDateEncoding dates) {
    return LayoutDecoder<NlohmannJsonAccess>::document(&object, dates);
}

std::string TilioData::encode(JsonDateEncoding dates) const {
    std::string out;
    out.reserve(64 + pages.size() * 64 + [&] {
        std::size_t items = 0;
        for (const auto& page : pages) items += page.items.size();
        return items * 640;
    }());
    JsonStream stream(out);
    stream.beginObject();
    stream.key("pages");
    stream.beginArray();
    for (const auto& page : pages) page.writeJson(stream, dates);
    stream.endArray();
    stream.endObject();
    return out;
}

namespace {

// The parser's buffers (many times the file's size) are kept for the next
// load or save check: allocating and touching them afresh costs more than the
// parse. A layout far larger than usual gets a parser of its own.
constexpr std::size_t keptParserBytes = 1024 * 1024;

struct KeptParser {
    std::mutex lock;
    simdjson::dom::parser parser;
};
KeptParser& keptParser() {
    static KeptParser kept;
    return kept;
}

Result<TilioData> decodeFast(simdjson::dom::parser& parser, std::string_view bytes, JsonDateEncoding dates,
                             bool& parsed) {
    simdjson::dom::element document;
    parsed = parser.parse(bytes.data(), bytes.size()).get(document) == simdjson::SUCCESS;
    if (!parsed) return Result<TilioData>::failure("the file is not valid JSON");
    return LayoutDecoder<SimdJsonAccess>::document(SimdJsonAccess::root(document), dates);
}

Result<TilioData> nestedTooDeeply() { return Result<TilioData>::failure("the file nests deeper than a layout does"); }

}  // namespace

Result<TilioData> TilioData::decode(std::string_view bytes, JsonDateEncoding dates) {
    if (!JsonNesting::isWithin(bytes)) return nestedTooDeeply();
    bool parsed = false;
    auto data = [&] {
        KeptParser& kept = keptParser();
        std::unique_lock lock(kept.lock, std::try_to_lock);
        if (lock && bytes.size() <= keptParserBytes) return decodeFast(kept.parser, bytes, dates, parsed);
        simdjson::dom::parser parser;
        return decodeFast(parser, bytes, dates, parsed);
    }();
    if (parsed) return data;
    // Text the fast parser refuses may still be JSON (a byte order mark, an
    // integer beyond 64 bits): nlohmann has the last word.
    return decodeSlowly(bytes, dates);
}

Result<TilioData> TilioData::decodeSlowly(std::string_view bytes, JsonDateEncoding dates) {
    if (!JsonNesting::isWithin(bytes)) return nestedTooDeeply();
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return Result<TilioData>::failure("the file is not valid JSON");
    return fromJson(document, dates);
}

}  // namespace tilio
