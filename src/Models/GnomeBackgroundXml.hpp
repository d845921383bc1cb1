#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// The picture a GNOME background XML file shows first: the <file> of its first
// <static> entry or, for a slideshow that opens with a <transition>, the picture
// it starts <from>. A <file> holds a path, or the same picture at several sizes
// as <size width=".." height="..">path</size> entries, of which the one closest
// to the screen is taken. The file is outside input: larger or deeper than the
// limits, or not well-formed up to the picture, it names none. Only the XML's
// own character references are decoded; a DOCTYPE is skipped and any entity it
// declares is refused, never expanded.
class GnomeBackgroundXml {
public:
    static constexpr std::size_t maxBytes = 1 << 20;
    static constexpr int maxDepth = 32;

    // The path as written there (a relative one stays relative); none when the
    // text is not such a file or names no picture.
    static std::optional<std::string> firstPicture(std::string_view xml, int screenWidth, int screenHeight);
};

}  // namespace tilio
