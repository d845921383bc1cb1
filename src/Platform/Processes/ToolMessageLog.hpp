#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tilio {

// What the program says of a tool's own words. `quoted` bounds what any line the program writes
// or shows carries of them.
class ToolMessageLog {
public:
    static constexpr std::size_t maxQuotedBytes = 4096;

    // `text` trimmed, with at most maxQuotedBytes of it, cut at a character and marked "…".
    static std::string quoted(std::string_view text);
};

}  // namespace tilio
