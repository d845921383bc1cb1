#pragma once

#include <cstddef>
#include <string_view>

namespace tilio {

// A check run on JSON text from outside before any parser sees it: arrays and
// objects nested deeper than a limit are refused in one pass over the bytes,
// with no memory beyond a counter, so no parser builds (or recurses through)
// a tree of hostile depth. Brackets inside strings do not count.
class JsonNesting {
public:
    // Deeper than any document the program reads (the layout and the backup
    // nest six levels).
    static constexpr std::size_t documentLimit = 16;

    // True when no array or object lies deeper than `limit` levels (the
    // outermost container is level 1). Says nothing else about validity.
    static bool isWithin(std::string_view text, std::size_t limit = documentLimit);
};

}  // namespace tilio
