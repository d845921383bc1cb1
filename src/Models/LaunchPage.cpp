/*
 * Streams a page as a JSON object of its id, items and sortIndex through JsonStream, and builds
 * the nlohmann form by parsing that streamed text back, so both forms come from one writer.
 * Decoding is handed to LayoutDecoder with the nlohmann access type. rootItems selects the visible
 * items without a parent and orders them by sortIndex, and std::hash combines id, sortIndex and
 * items.
 */
#include "Models/LaunchPage.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Models/HashCombiner.hpp"
#include "Models/LayoutDecoder.hpp"
#include "Platform/Text/JsonStream.hpp"

namespace tilio {

std::vector<LaunchItem> LaunchPage::rootItems() const {
    // Sized exactly: the panel keeps these copies for as long as it shows the page.
    const auto isRoot = [](const LaunchItem& item) { return !item.isHidden && !item.parentID; };
    std::vector<LaunchItem> roots;
    // Counting first lets the vector be reserved to the exact number of roots before any copy is
    // made.
    roots.reserve(static_cast<std::size_t>(std::count_if(items.begin(), items.end(), isRoot)));
    for (const auto& item : items)
        if (isRoot(item)) roots.push_back(item);
    // Stable, so items with equal sortIndex keep their order in items: sortIndex 2, 1, 2 gives the
    // 1, then the two 2s as they stood.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const LaunchItem& a, const LaunchItem& b) { return a.sortIndex < b.sortIndex; });
    return roots;
}

// The streamed form read back, so that one writer decides keys and values.
nlohmann::json LaunchPage::toJson(JsonDateEncoding dates) const {
    std::string text;
    JsonStream stream(text, {.prettyPrinted = false});
    writeJson(stream, dates);
    return nlohmann::json::parse(text);
}

void LaunchPage::writeJson(JsonStream& stream, JsonDateEncoding dates) const {
    stream.beginObject();
    stream.key("id");
    stream.value(id.toString());
    stream.key("items");
    stream.beginArray();
    for (const auto& item : items) item.writeJson(stream, dates);
    stream.endArray();
    stream.key("sortIndex");
    stream.value(sortIndex);
    stream.endObject();
}

Result<LaunchPage> LaunchPage::fromJson(const nlohmann::json& object, JsonDateEncoding dates) {
    // The page is passed as a pointer, as NlohmannJsonAccess represents values.
    return LayoutDecoder<NlohmannJsonAccess>::page(&object, dates);
}

}  // namespace tilio

std::size_t std::hash<tilio::LaunchPage>::operator()(const tilio::LaunchPage& page) const noexcept {
    tilio::HashCombiner h;
    h.add(page.id);
    h.add(page.sortIndex);
    h.add(page.items);
    return h.value();
}
