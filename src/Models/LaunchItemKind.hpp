/*
 * Lists the four kinds of launcher entry and maps each to and from the lower-case text stored for
 * it. launchItemKindFromRaw() returns nullopt for any other text, including a different letter
 * case.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tilio {

enum class LaunchItemKind { application, folder, file, url };

inline constexpr std::array<LaunchItemKind, 4> allLaunchItemKinds{
    LaunchItemKind::application, LaunchItemKind::folder, LaunchItemKind::file, LaunchItemKind::url};

constexpr std::string_view rawValue(LaunchItemKind kind) {
    switch (kind) {
        case LaunchItemKind::application: return "application";
        case LaunchItemKind::folder: return "folder";
        case LaunchItemKind::file: return "file";
        case LaunchItemKind::url: return "url";
    }
    // Reached only with a value outside the four enumerators, which then reads as "application".
    return "application";
}

// Exact, case-sensitive match of a stored value.
inline std::optional<LaunchItemKind> launchItemKindFromRaw(std::string_view text) {
    for (auto kind : allLaunchItemKinds)
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

}  // namespace tilio
