#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Text/StringsTable.hpp"

// Any bytes as a string table: a table or an error, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto table = tilio::StringsTable::parse(std::span<const std::uint8_t>(data, size));
    if (table.ok())
        for (const auto& [key, value] : *table) (void)(key.size() + value.size());
    return 0;
}
