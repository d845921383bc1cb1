/*
 * Reads and stores the icon style as a raw string in the user defaults; a missing or unrecognised
 * value reads as standard.
 */
#include "Platform/DockIconPreference.hpp"

#include "Platform/UserDefaults.hpp"

namespace tilio {

DockIconStyle DockIconPreference::current(const UserDefaults& defaults) {
    return fromRawValue(defaults.stringForKey(defaultsKey, "standard")).value_or(DockIconStyle::standard);
}

void DockIconPreference::set(UserDefaults& defaults, DockIconStyle style) {
    defaults.set(defaultsKey, std::string(rawValue(style)));
}

std::string_view DockIconPreference::rawValue(DockIconStyle style) {
    // Any style other than minimal writes "standard", one of the two names fromRawValue accepts.
    return style == DockIconStyle::minimal ? "minimal" : "standard";
}

std::optional<DockIconStyle> DockIconPreference::fromRawValue(std::string_view raw) {
    if (raw == "standard") return DockIconStyle::standard;
    if (raw == "minimal") return DockIconStyle::minimal;
    return std::nullopt;
}

}  // namespace tilio
