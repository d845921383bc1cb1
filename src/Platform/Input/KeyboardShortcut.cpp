/*
 * Converts a shortcut to and from a property-list dictionary with two integer fields. Writing
 * widens both numbers to 64-bit integers, and reading checks their type and range before
 * narrowing.
 */
#include "Platform/Input/KeyboardShortcut.hpp"

#include <limits>

namespace tilio {

PlistValue KeyboardShortcut::toPlist() const {
    return PlistDictionary{{"carbonKeyCode", static_cast<std::int64_t>(carbonKeyCode)},
                           {"carbonModifiers", static_cast<std::int64_t>(carbonModifiers)}};
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromPlist(const PlistValue& value) {
    // Gives none for a missing key, a non-integer value, or a value outside 0..4294967295, so -1
    // and 4294967296 are both rejected.
    auto number = [&](const char* key) -> std::optional<std::uint32_t> {
        const PlistValue* field = value.find(key);
        if (!field) return std::nullopt;
        const std::int64_t* integer = field->get<std::int64_t>();
        if (!integer || *integer < 0 || *integer > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        return static_cast<std::uint32_t>(*integer);
    };
    auto keyCode = number("carbonKeyCode");
    auto modifiers = number("carbonModifiers");
    if (!keyCode || !modifiers) return std::nullopt;
    return KeyboardShortcut{*keyCode, *modifiers};
}

}  // namespace tilio
