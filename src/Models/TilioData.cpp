#include "Models/TilioData.hpp"

#include <nlohmann/json.hpp>

#include "Models/JsonFields.hpp"
#include "Platform/JsonStream.hpp"
#include "Platform/JsonStream.hpp"

namespace tilio {

nlohmann::json TilioData::toJson(JsonDateEncoding dates) const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& page : pages) list.push_back(page.toJson(dates));
    nlohmann::json object = nlohmann::json::object();
    object["pages"] = std::move(list);
    return object;
}

Result<TilioData> TilioData::fromJson(const nlohmann::json& object, JsonDateEncoding dates) {
    if (!object.is_object()) return Result<TilioData>::failure("the document is not a JSON object");
    JsonFields fields(object);
    const nlohmann::json* pages = fields.required("pages");
    if (!pages) return Result<TilioData>::failure(fields.error());
    if (!pages->is_array()) return Result<TilioData>::failure("\"pages\" is not an array");
    TilioData data;
    data.pages.reserve(pages->size());
    for (std::size_t i = 0; i < pages->size(); ++i) {
        auto page = LaunchPage::fromJson((*pages)[i], dates);
        if (!page) return Result<TilioData>::failure("pages[" + std::to_string(i) + "]: " + page.error().message);
        data.pages.push_back(std::move(page).value());
    }
    return data;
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

Result<TilioData> TilioData::decode(std::string_view bytes, JsonDateEncoding dates) {
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return Result<TilioData>::failure("the file is not valid JSON");
    return fromJson(document, dates);
}

}  // namespace tilio
