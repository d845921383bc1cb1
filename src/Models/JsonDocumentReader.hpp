#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "Models/NlohmannJsonAccess.hpp"
#include "Models/SimdJsonAccess.hpp"
#include "Platform/Result.hpp"
#include "Platform/Text/JsonNesting.hpp"

namespace tilio {

class ScratchArena;

// Reads a JSON document from outside for a decoder written once over an
// Access type (a generic callable taking the Access and the root Value).
// Nesting beyond the document limit is refused before any parser runs; the
// text is parsed by simdjson, and text simdjson refuses that may still be
// JSON (a byte order mark, an integer beyond 64 bits) is left to nlohmann,
// which has the last word. Both readings mean the same for the decoder.
class JsonDocumentReader {
public:
    struct Messages {
        std::string tooDeep;
        std::string notJson;
    };

    // Bytes simdjson may read past the end of the text.
    static constexpr std::size_t parsePadding = simdjson::SIMDJSON_PADDING;

    // With at least parsePadding bytes of the same buffer readable after
    // `bytes`, the text is parsed where it lies rather than in a padded copy.
    template <class T, class Decode>
    static Result<T> read(std::string_view bytes, const Messages& messages, Decode&& decode,
                          std::size_t readableBeyondEnd = 0) {
        return readWith<T>(bytes, messages, decode, readableBeyondEnd, nullptr);
    }

    // The same with the parser's buffers taken from `arena` (see
    // parserArenaBytes) rather than kept between documents; `bytes` must be
    // followed by parsePadding readable bytes.
    template <class T, class Decode>
    static Result<T> read(std::string_view bytes, const Messages& messages, Decode&& decode, ScratchArena& arena) {
        return readWith<T>(bytes, messages, decode, parsePadding, &arena);
    }
    // What a parse of `textBytes` bytes takes from an arena at most.
    static std::size_t parserArenaBytes(std::size_t textBytes);

    // The same through nlohmann alone: the reference the fast reading must agree with.
    template <class T, class Decode>
    static Result<T> readSlowly(std::string_view bytes, const Messages& messages, Decode&& decode) {
        if (!JsonNesting::isWithin(bytes)) return Result<T>::failure(messages.tooDeep);
        nlohmann::json document = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
        if (document.is_discarded()) return Result<T>::failure(messages.notJson);
        return decode(NlohmannJsonAccess{}, NlohmannJsonAccess::root(document));
    }

    // Frees the buffers kept for the next document (when no reading is using
    // them); the next reading allocates them again.
    static void releaseKeptParser();

private:
    template <class T, class Decode>
    static Result<T> readWith(std::string_view bytes, const Messages& messages, Decode& decode,
                              std::size_t readableBeyondEnd, ScratchArena* arena) {
        if (!JsonNesting::isWithin(bytes)) return Result<T>::failure(messages.tooDeep);
        std::optional<Result<T>> decoded;
        withParser(bytes.size(), arena, [&](simdjson::dom::parser& parser) {
            simdjson::dom::element root;
            const bool copy = readableBeyondEnd < parsePadding;
            if (parser.parse(bytes.data(), bytes.size(), copy).get(root) == simdjson::SUCCESS)
                decoded.emplace(decode(SimdJsonAccess{}, SimdJsonAccess::root(root)));
        });
        if (decoded) return std::move(*decoded);
        return readSlowly<T>(bytes, messages, decode);
    }

    // Runs `parse` with a parser whose buffers lie in `arena` when it has room
    // for them; else with the parser kept between documents when it is free,
    // with a parser of its own otherwise.
    static void withParser(std::size_t bytes, ScratchArena* arena,
                           const std::function<void(simdjson::dom::parser&)>& parse);
};

}  // namespace tilio
