#include "Platform/JsonNesting.hpp"

#include <cstring>

namespace tilio {

bool JsonNesting::isWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        switch (*p++) {
            case '"':
                // The string ends at the first quote after an even run of backslashes.
                while (true) {
                    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                    if (!quote) return true;  // unterminated: the parser's to refuse
                    std::size_t backslashes = 0;
                    for (const char* b = quote; b > p && b[-1] == '\\'; --b) ++backslashes;
                    p = quote + 1;
                    if (backslashes % 2 == 0) break;
                }
                break;
            case '[':
            case '{':
                if (++depth > limit) return false;
                break;
            case ']':
            case '}':
                // Unbalanced closers are the parser's to refuse.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

}  // namespace tilio
