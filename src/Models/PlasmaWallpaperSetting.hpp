#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tilio {

// The picture KDE Plasma's desktop draws, as its applets file
// (plasma-org.kde.plasma.desktop-appletsrc) names it: the Image key of the
// [Containments][N][Wallpaper][org.kde.image][General] group of a desktop
// containment that shows an image, the one last on the first screen when there
// are several. The file is outside input, in the desktop's configuration
// format (groups, keys with options, escaped values); lines it cannot read are
// passed over.
class PlasmaWallpaperSetting {
public:
    static constexpr std::size_t maxBytes = 4 << 20;

    // The value as written there, escapes decoded: a file URL or a path, of a
    // picture or of a wallpaper package folder. None when no desktop shows an image.
    static std::optional<std::string> image(std::string_view appletsrc);
};

}  // namespace tilio
