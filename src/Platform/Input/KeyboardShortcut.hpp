#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Text/PropertyList.hpp"

namespace tilio {

// A key combination in its stored form: a virtual key code and a modifier
// mask, the numbers backups carry ("carbonKeyCode", "carbonModifiers").
struct KeyboardShortcut {
    static constexpr std::uint32_t commandModifier = 256;
    static constexpr std::uint32_t shiftModifier = 512;
    static constexpr std::uint32_t optionModifier = 2048;
    static constexpr std::uint32_t controlModifier = 4096;

    static constexpr std::uint32_t spaceKey = 49;
    static constexpr std::uint32_t f4Key = 118;

    std::uint32_t carbonKeyCode = 0;
    std::uint32_t carbonModifiers = 0;

    bool operator==(const KeyboardShortcut&) const = default;

    PlistValue toPlist() const;
    // nullopt unless both numbers are present and in range.
    static std::optional<KeyboardShortcut> fromPlist(const PlistValue& value);
};

}  // namespace tilio
