/*
 * Encodes the layout pages as streamed JSON text, either whole or in pieces handed to a writer,
 * and decodes that text through JsonDocumentReader with the shared LayoutDecoder. The nlohmann
 * form is produced by re-parsing the text, so both forms come from the same writer.
 */
#include "Models/TilioData.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Models/JsonDocumentReader.hpp"
#include "Models/LayoutDecoder.hpp"
#include "Platform/Text/JsonStream.hpp"

namespace tilio {

nlohmann::json TilioData::toJson(JsonDateEncoding dates) const {
    return nlohmann::json::parse(encode(dates));
}

Result<TilioData> TilioData::fromJson(const nlohmann::json& object, JsonDateEncoding dates) {
    return LayoutDecoder<NlohmannJsonAccess>::document(&object, dates);
}

namespace {
// Writes the document into `out`, calling `pageDone` after each page; false from it stops the writing.
template <class PageDone>
bool encodeInto(std::string& out, const std::vector<LaunchPage>& pages, JsonDateEncoding dates, PageDone&& pageDone) {
    JsonStream stream(out);
    stream.beginObject();
    stream.key("pages");
    stream.beginArray();
    for (const auto& page : pages) {
        page.writeJson(stream, dates);
        // A false return stops before the closing brackets are written, and the streaming encode
        // then writes nothing more.
        if (!pageDone()) return false;
    }
    stream.endArray();
    stream.endObject();
    return true;
}
}  // namespace

std::string TilioData::encode(JsonDateEncoding dates) const {
    std::string out;
    // A size guess of 64 bytes, plus 64 per page and 640 per item: 2 pages holding 100 items
    // reserve 64,192 bytes.
    out.reserve(64 + pages.size() * 64 + [&] {
        std::size_t items = 0;
        for (const auto& page : pages) items += page.items.size();
        return items * 640;
    }());
    encodeInto(out, pages, dates, [] { return true; });
    return out;
}

void TilioData::encode(const std::vector<LaunchPage>& pages, const std::function<bool(std::string_view)>& write,
                       JsonDateEncoding dates, std::size_t pieceBytes) {
    std::string buffer;
    buffer.reserve(std::min<std::size_t>(pieceBytes, 4 * 1024 * 1024) + 64 * 1024);
    const bool whole = encodeInto(buffer, pages, dates, [&] {
        // The buffer is handed over only between pages, so a piece can exceed pieceBytes by up to
        // one page, and a pieceBytes of 0 hands the buffer over after every page.
        if (buffer.size() < pieceBytes) return true;
        const bool taken = write(buffer);
        buffer.clear();
        // A false from write stops the encoding, and the remainder is never written.
        return taken;
    });
    // The remainder always holds at least the closing brackets.
    if (whole) write(buffer);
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

// The arena size that the arena overload of decode uses for text of this length, as
// JsonDocumentReader computes it.
std::size_t TilioData::decodeArenaBytes(std::size_t textBytes) { return JsonDocumentReader::parserArenaBytes(textBytes); }

Result<TilioData> TilioData::decodeSlowly(std::string_view bytes, JsonDateEncoding dates) {
    return JsonDocumentReader::readSlowly<TilioData>(bytes, layoutMessages, layoutDocument(dates));
}

}  // namespace tilio
