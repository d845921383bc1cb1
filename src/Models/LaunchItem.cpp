/*
 * Writes a LaunchItem as one JSON object through JsonStream, with keys in a fixed ascending order
 * and optional members left out rather than written as null. toJson reuses that writer and parses
 * its output, so both forms share one set of keys; fromJson hands the reading to LayoutDecoder.
 * The std::hash specialization folds the item's fields through HashCombiner in a fixed order.
 */
#include "Models/LaunchItem.hpp"

#include <nlohmann/json.hpp>

#include "Models/HashCombiner.hpp"
#include "Models/LayoutDecoder.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Text/JsonStream.hpp"
#include "Platform/Text/Utf8.hpp"

namespace tilio {

// The streamed form read back, so that one writer decides keys and values.
nlohmann::json LaunchItem::toJson(JsonDateEncoding dates) const {
    std::string text;
    JsonStream stream(text, {.prettyPrinted = false});
    writeJson(stream, dates);
    return nlohmann::json::parse(text);
}

namespace {
void writeDate(JsonStream& stream, Date date, JsonDateEncoding dates) {
    // The same two encodings that BasicJsonFields::dateJson produces and dateValue reads back.
    if (dates == JsonDateEncoding::iso8601)
        stream.value(date.iso8601());
    else
        stream.value(date.timeIntervalSinceReferenceDate);
}
}  // namespace

void LaunchItem::writeJson(JsonStream& stream, JsonDateEncoding dates) const {
    // Keys in ascending order.
    stream.beginObject();
    stream.key("addedAt");
    writeDate(stream, addedAt, dates);
    // An absent optional omits its key entirely.
    if (applicationCategory) stream.member("applicationCategory", *applicationCategory);
    if (bundleIdentifier) stream.member("bundleIdentifier", *bundleIdentifier);
    if (bundleName) stream.member("bundleName", *bundleName);
    if (customDisplayName) stream.member("customDisplayName", *customDisplayName);
    stream.member("displayName", displayName);
    stream.member("id", id.toString());
    stream.member("isHidden", isHidden);
    stream.member("kind", rawValue(kind));
    if (lastOpenedAt) {
        stream.key("lastOpenedAt");
        writeDate(stream, *lastOpenedAt, dates);
    }
    if (localizedDisplayNames) {
        stream.key("localizedDisplayNames");
        stream.beginArray();
        for (const auto& name : *localizedDisplayNames) stream.value(name);
        stream.endArray();
    }
    stream.member("openCount", openCount);
    if (parentID) stream.member("parentID", parentID->toString());
    stream.member("sortIndex", sortIndex);
    stream.member("sourcePath", sourcePath);
    // JSON text cannot hold bytes that are not UTF-8 (file names may): the escaped form keeps them exact.
    if (!sourcePath.empty() && sourcePath.front() == '/' && !isValidUtf8(sourcePath))
        stream.member("sourcePathURL", Url::fileUrl(sourcePath, false));
    stream.member("subtitle", subtitle);
    stream.member("url", url);
    if (version) stream.member("version", *version);
    stream.endObject();
}

Result<LaunchItem> LaunchItem::fromJson(const nlohmann::json& object, JsonDateEncoding dates) {
    return LayoutDecoder<NlohmannJsonAccess>::item(&object, dates);
}

}  // namespace tilio

std::size_t std::hash<tilio::LaunchItem>::operator()(const tilio::LaunchItem& item) const noexcept {
    tilio::HashCombiner h;
    h.add(item.id);
    // The kind is hashed as its int value.
    h.add(static_cast<int>(item.kind));
    h.add(item.displayName);
    h.add(item.subtitle);
    h.add(item.url);
    h.add(item.bundleIdentifier);
    h.add(item.bundleName);
    // HashCombiner hashes an optional's presence and a list's length first, so an absent list and
    // an empty one hash differently.
    h.add(item.localizedDisplayNames);
    h.add(item.applicationCategory);
    h.add(item.version);
    h.add(item.customDisplayName);
    h.add(item.sourcePath);
    h.add(item.isHidden);
    h.add(item.sortIndex);
    // Goes through the Date overload, so dates of -0 and +0 seconds hash alike.
    h.add(item.addedAt);
    h.add(item.lastOpenedAt);
    h.add(item.openCount);
    h.add(item.parentID);
    return h.value();
}
