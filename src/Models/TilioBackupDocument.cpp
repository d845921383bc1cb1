/*
 * Writes a backup as one JSON document and reads it back through a single decoder template that
 * serves both the nlohmann and simdjson access types. Decoding checks the scalar header fields,
 * then each page and the URLs of its items, then the preferences, then the optional embedded
 * image. It returns the first failure as a sentence for the user. Both decode entry points reject
 * files larger than maxFileBytes before any parsing.
 */
#include "Models/TilioBackupDocument.hpp"

#include <nlohmann/json.hpp>

#include "Models/JsonDocumentReader.hpp"
#include "Models/JsonFields.hpp"
#include "Models/LayoutDecoder.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Text/JsonWriter.hpp"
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
            // The rest must parse as a UUID equal to the item's own id, so a folder URL cannot
            // name a different folder.
            auto named = Uuid::parse(std::string_view(item.url).substr(prefix.size()));
            return named && *named == item.id;
        }
        case LaunchItemKind::url: {
            // Without this check, a text with no colon, such as "https", would be taken whole as
            // its own scheme and would pass.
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
    // An absent image writes no key at all; decoding treats a missing key and null alike as no
    // image.
    if (customWallpaper)
        object["customWallpaper"] = {{"filename", customWallpaper->filename},
                                     {"base64Data", customWallpaper->base64Data}};
    return JsonWriter::write(object, JsonWriter::Options{true, true, true});
}

namespace {

template <class Access>
Result<TilioBackupDocument> decodeDocument(typename Access::Value root) {
    using Value = typename Access::Value;
    if (!Access::isObject(root)) return unreadable("it does not hold a JSON object");
    typename Access::Object object = Access::object(root);
    TilioBackupDocument document;
    BasicJsonFields<Access> fields(object);
    // The checks short-circuit, so fields.error() holds the message of the first field that
    // failed.
    if (!fields.integer("schemaVersion", document.schemaVersion) ||
        !fields.date("exportedAt", JsonDateEncoding::iso8601, document.exportedAt) ||
        !fields.string("appVersion", document.appVersion))
        return unreadable(fields.error());

    Value pages = fields.required("pages");
    if (!pages) return unreadable(fields.error());
    if (!Access::isArray(pages)) return unreadable("\"pages\" is not an array");
    document.pages.reserve(Access::size(pages));
    std::string error;
    // everyElement stops at the first rejected page, and error stays empty only when every page
    // was accepted, because each message set here is non-empty.
    Access::everyElement(pages, [&](Value pageObject) {
        auto page = LayoutDecoder<Access>::page(pageObject, JsonDateEncoding::iso8601);
        if (!page) {
            error = "a page is invalid: " + page.error().message;
            return false;
        }
        // An item is checked only after its page has decoded, and a single bad URL rejects the
        // whole backup.
        for (const auto& item : page->items)
            if (!hasLayoutUrl(item)) {
                error = "the item \"" + item.displayName + "\" has an unexpected URL";
                return false;
            }
        document.pages.push_back(std::move(page).value());
        return true;
    });
    if (!error.empty()) return unreadable(error);

    Value preferences = fields.required("preferences");
    if (!preferences) return unreadable(fields.error());
    auto decodedPreferences = TilioBackupPreferences::fromJson<Access>(preferences);
    if (!decodedPreferences) return unreadable(decodedPreferences.error().message);
    document.preferences = std::move(decodedPreferences).value();

    Value wallpaper = Access::find(object, "customWallpaper");
    if (wallpaper && !Access::isNull(wallpaper)) {
        if (!Access::isObject(wallpaper)) return unreadable("\"customWallpaper\" is not an object");
        BasicJsonFields<Access> inner(Access::object(wallpaper));
        TilioBackupFile file;
        if (!inner.string("filename", file.filename) || !inner.string("base64Data", file.base64Data))
            return unreadable("in \"customWallpaper\": " + inner.error());
        document.customWallpaper = std::move(file);
    }
    return document;
}

// These replace the whole message, so they carry the prefix that unreadable() would otherwise add.
const JsonDocumentReader::Messages backupMessages{"The backup could not be read: it nests deeper than a backup does.",
                                                  "The backup could not be read: it is not a JSON document."};

// The generic lambda receives an access object, and the type of that object selects the Access the
// decoder is instantiated for.
auto backupDocument() {
    return [](auto access, auto root) { return decodeDocument<decltype(access)>(root); };
}

}  // namespace

static_assert(TilioBackupDocument::parsePadding >= JsonDocumentReader::parsePadding);

Result<TilioBackupDocument> TilioBackupDocument::decode(std::string_view bytes, std::size_t readableBeyondEnd) {
    // Checked before any parsing, so an oversized file fails the same way on both paths.
    if (bytes.size() > maxFileBytes) return unreadable("the file is too large");
    return JsonDocumentReader::read<TilioBackupDocument>(bytes, backupMessages, backupDocument(), readableBeyondEnd);
}

Result<TilioBackupDocument> TilioBackupDocument::decodeSlowly(std::string_view bytes) {
    if (bytes.size() > maxFileBytes) return unreadable("the file is too large");
    return JsonDocumentReader::readSlowly<TilioBackupDocument>(bytes, backupMessages, backupDocument());
}

}  // namespace tilio
