#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "Platform/Result.hpp"

namespace tilio {

// `.strings` tables: the text form ("key" = "value"; with comments, in UTF-8
// or UTF-16 with a byte-order mark) and the binary property-list form.
class StringsTable {
public:
    using Table = std::map<std::string, std::string>;
    static constexpr std::size_t defaultMaxBytes = 4 * 1024 * 1024;

    static Result<Table> parse(std::span<const std::uint8_t> bytes);
    static Result<Table> readFile(const std::filesystem::path& path, std::size_t maxBytes = defaultMaxBytes);
};

}  // namespace tilio
