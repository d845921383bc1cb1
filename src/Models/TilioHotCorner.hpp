#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// A screen corner that summons the launcher, stored under "Tilio.hotCorner"
// as its raw value (the case name).
enum class TilioHotCorner { none, topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<TilioHotCorner, 5> allTilioHotCorners = {
    TilioHotCorner::none, TilioHotCorner::topLeft, TilioHotCorner::topRight, TilioHotCorner::bottomLeft,
    TilioHotCorner::bottomRight};

std::string rawValue(TilioHotCorner corner);
// Exact, case-sensitive match of a raw value.
std::optional<TilioHotCorner> tilioHotCornerFromRawValue(std::string_view raw);

}  // namespace tilio
