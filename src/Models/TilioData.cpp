#include "Models/TilioData.hpp"

#include <nlohmann/json.hpp>

#include "Models/JsonDocumentReader.hpp"
#include "Models/LayoutDecoder.hpp"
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
const JsonDocumentReader::Messages layoutMessages{"the file nests deeper than a layout does",
                                                  "the file is not valid JSON"};

auto layoutDocument(JsonDateEncoding dates) {
    return [dates](auto access, auto root) { return LayoutDecoder<decltype(access)>::document(root, dates); };
}
}  // namespace

static_assert(TilioData::parsePadding >= JsonDocumentReader::parsePadding);

Result<TilioData> TilioData::decode(std::string_view bytes, JsonDateEncoding dates, std::size_t readableBeyondEnd) {
    return JsonDocumentReader::read<TilioData>(bytes, layoutMessages, layoutDocument(dates), readableBeyondEnd);
}

Result<TilioData> TilioData::decode(std::string_view bytes, ScratchArena& arena, JsonDateEncoding dates) {
    return JsonDocumentReader::read<TilioData>(bytes, layoutMessages, layoutDocument(dates), arena);
}

std::size_t TilioData::decodeArenaBytes(std::size_t textBytes) { return JsonDocumentReader::parserArenaBytes(textBytes); }

Result<TilioData> TilioData::decodeSlowly(std::string_view bytes, JsonDateEncoding dates) {
    return JsonDocumentReader::readSlowly<TilioData>(bytes, layoutMessages, layoutDocument(dates));
}

}  // namespace tilio
