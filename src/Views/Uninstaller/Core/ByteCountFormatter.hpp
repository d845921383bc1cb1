#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// Sizes as the interface shows them, in decimal units (1 KB = 1000 bytes):
// "Zero KB" for nothing, "1 byte", "999 bytes", then the largest unit that
// keeps the number below 1000 — KB whole, MB with one decimal, GB and above
// with two, trailing zeros dropped ("12 KB", "1.5 MB", "2 GB", "1.23 TB").
// Words go through the string tables (the stored language unless given).
class ByteCountFormatter {
public:
    static std::string string(std::int64_t byteCount,
                              std::optional<std::string_view> languageRawValue = std::nullopt);
};

}  // namespace tilio
