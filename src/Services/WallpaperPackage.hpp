#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace tilio {

// A wallpaper package: a folder that holds one picture at several sizes as
// contents/images/<width>x<height>.<extension> (KDE Plasma's form, also what
// Debian's desktop themes ship).
class WallpaperPackage {
public:
    // Entries of the images folder looked at; a larger folder is not read further.
    static constexpr std::size_t maxEntries = 1000;

    // The image whose size is closest to a screen of `screenWidth` × `screenHeight`
    // pixels; none when the folder holds no image named by its size.
    static std::optional<std::filesystem::path> bestImage(const std::filesystem::path& package, int screenWidth,
                                                          int screenHeight);
};

}  // namespace tilio
