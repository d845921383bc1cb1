#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Models/LaunchPage.hpp"
#include "Platform/Result.hpp"

namespace tilio {

class ScratchArena;

// The layout document: {"pages": [...]}, pages in the store's order.
struct TilioData {
    std::vector<LaunchPage> pages;

    bool operator==(const TilioData&) const = default;

    nlohmann::json toJson(JsonDateEncoding dates) const;
    // Fails as a whole when "pages" or any page or item in it does not decode.
    static Result<TilioData> fromJson(const nlohmann::json& object, JsonDateEncoding dates);

    // The file's bytes: pretty-printed, sorted keys, escaped slashes.
    std::string encode(JsonDateEncoding dates = JsonDateEncoding::secondsSinceReferenceDate) const;
    // The same bytes in pieces of about `pieceBytes` each (one page may make a
    // larger piece), handed to `write` in order; stops once `write` returns false.
    static void encode(const std::vector<LaunchPage>& pages, const std::function<bool(std::string_view)>& write,
                       JsonDateEncoding dates = JsonDateEncoding::secondsSinceReferenceDate,
                       std::size_t pieceBytes = 256 * 1024);
    // Bytes the fast parser may read past the end of the text it parses.
    static constexpr std::size_t parsePadding = 64;
    // The same rules as fromJson() on nlohmann's reading of the bytes, read
    // faster. When `readableBeyondEnd` (bytes of the same buffer that may be
    // read after `bytes`) is at least parsePadding, the text is parsed where
    // it lies instead of in a padded copy.
    static Result<TilioData> decode(std::string_view bytes,
                                    JsonDateEncoding dates = JsonDateEncoding::secondsSinceReferenceDate,
                                    std::size_t readableBeyondEnd = 0);
    // decode() with the parser's buffers in `arena`, which also holds `bytes`
    // followed by parsePadding readable bytes; `arena` needs decodeArenaBytes()
    // beyond the text.
    static Result<TilioData> decode(std::string_view bytes, ScratchArena& arena,
                                    JsonDateEncoding dates = JsonDateEncoding::secondsSinceReferenceDate);
    static std::size_t decodeArenaBytes(std::size_t textBytes);
    // About what the decoded pages of a file of `textBytes` take on the heap
    // (a little more than the text: items, their strings and lists).
    static constexpr std::size_t decodedHeapBytes(std::size_t textBytes) { return textBytes + textBytes / 8; }
    // decode() through nlohmann alone: the reference the fast path must agree with.
    static Result<TilioData> decodeSlowly(std::string_view bytes,
                                          JsonDateEncoding dates = JsonDateEncoding::secondsSinceReferenceDate);
};

}  // namespace tilio
