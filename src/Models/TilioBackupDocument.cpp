#include "Models/TilioBackupDocument.hpp"

#include <nlohmann/json.hpp>

#include "Models/JsonFields.hpp"
#include "Platform/JsonNesting.hpp"
#include "Platform/JsonWriter.hpp"
#include "Platform/Url.hpp"
#include "Platform/Uuid.hpp"

namespace tilio {

namespace {
Result<TilioBackupDocument> unreadable(const std::string& why) {
    return Result<TilioBackupDocument>::failure("The backup could not be read: " + why + ".");
}

std::string lowercasedScheme(std::string_view url) {
    std::string scheme(url.substr(0, url.find(':')));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return scheme;
}

// Only URLs that act on the item they name: bundles and files as local file
// URLs, a folder as tilio://folder/<its own id>, and web and mail addresses
// for the "url" kind.
bool hasLayoutUrl(const LaunchItem& item) {
    switch (item.kind) {
        case LaunchItemKind::application:
        case LaunchItemKind::file: return Url::filePath(item.url).has_value();
        case LaunchItemKind::folder: {
            constexpr std::string_view prefix = "tilio://folder/";
            if (item.url.size() <= prefix.size() || lowercasedScheme(item.url) != "tilio" ||
                std::string_view(item.url).substr(5, prefix.size() - 5) != prefix.substr(5))
                return false;
            auto named = Uuid::parse(std::string_view(item.url).substr(prefix.size()));
            return named && *named == item.id;
        }
        case LaunchItemKind::url: {
            if (item.url.find(':') == std::string::npos) return false;
            const auto scheme = lowercasedScheme(item.url);
            return scheme == "https" || scheme == "http" || scheme == "mailto";
        }
    }
    return false;
}
}  // namespace

std::string TilioBackupDocument::encode() const {
    nlohmann::json object = nlohmann::json::object();
    object["schemaVersion"] = schemaVersion;
    object["exportedAt"] = JsonFields::dateJson(exportedAt, JsonDateEncoding::iso8601);
    object["appVersion"] = appVersion;
    nlohmann::json pageArray = nlohmann::json::array();
    for (const auto& page : pages) pageArray.push_back(page.toJson(JsonDateEncoding::iso8601));
    object["pages"] = std::move(pageArray);
    object["preferences"] = preferences.toJson();
    if (customWallpaper)
        object["customWallpaper"] = {{"filename", customWallpaper->filename},
                                     {"base64Data", customWallpaper->base64Data}};
    return JsonWriter::write(object, JsonWriter::Options{true, true, true});
}

Result<TilioBackupDocument> TilioBackupDocument::decode(std::string_view bytes) {
    if (bytes.size() > maxFileBytes) return unreadable("the file is too large");
    if (!JsonNesting::isWithin(bytes)) return unreadable("it nests deeper than a backup does");
    nlohmann::json object = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (object.is_discarded()) return unreadable("it is not a JSON document");
    if (!object.is_object()) return unreadable("it does not hold a JSON object");

    TilioBackupDocument document;
    JsonFields fields(object);
    if (!fields.integer("schemaVersion", document.schemaVersion) ||
        !fields.date("exportedAt", JsonDateEncoding::iso8601, document.exportedAt) ||
        !fields.string("appVersion", document.appVersion))
        return unreadable(fields.error());

    const nlohmann::json* pages = fields.required("pages");
    if (!pages) return unreadable(fields.error());
    if (!pages->is_array()) return unreadable("\"pages\" is not an array");
    for (const auto& pageObject : *pages) {
        auto page = LaunchPage::fromJson(pageObject, JsonDateEncoding::iso8601);
        if (!page) return unreadable("a page is invalid: " + page.error().message);
        for (const auto& item : page->items)
            if (!hasLayoutUrl(item)) return unreadable("the item \"" + item.displayName + "\" has an unexpected URL");
        document.pages.push_back(std::move(*page));
    }

    const nlohmann::json* preferences = fields.required("preferences");
    if (!preferences) return unreadable(fields.error());
    auto decodedPreferences = TilioBackupPreferences::fromJson(*preferences);
    if (!decodedPreferences) return unreadable(decodedPreferences.error().message);
    document.preferences = std::move(*decodedPreferences);

    auto wallpaper = object.find("customWallpaper");
    if (wallpaper != object.end() && !wallpaper->is_null()) {
        if (!wallpaper->is_object()) return unreadable("\"customWallpaper\" is not an object");
        JsonFields inner(*wallpaper);
        TilioBackupFile file;
        if (!inner.string("filename", file.filename) || !inner.string("base64Data", file.base64Data))
            return unreadable("in \"customWallpaper\": " + inner.error());
        document.customWallpaper = std::move(file);
    }
    return document;
}

}  // namespace tilio
