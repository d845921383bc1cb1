#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// Standard Base64 (RFC 4648 alphabet, with padding, no line breaks).
class Base64 {
public:
    static std::string encode(std::string_view bytes);
    // Strict: any character outside the alphabet (line breaks and spaces
    // included) or bad padding gives nothing.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace tilio
