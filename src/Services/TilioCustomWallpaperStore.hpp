#pragma once

#include <filesystem>
#include <string>

#include "Platform/Result.hpp"

namespace tilio {

// The one custom background image, kept as a copy in
// Application Support/Tilio/CustomWallpaper.
class TilioCustomWallpaperStore {
public:
    static std::filesystem::path folder();

    // Copies the file in as "Wallpaper-<UUID>.<extension>" ("image" when the
    // source has no plain extension), then removes every other file of the
    // folder. A failed copy leaves the folder as it was. Returns the copy's path.
    static Result<std::string> copyImage(const std::filesystem::path& source);
    // The two halves of copyImage(): the copy, leaving the other files in
    // place, and the removal of every file but `image`.
    static Result<std::string> stageImage(const std::filesystem::path& source);
    static void keepOnly(const std::filesystem::path& image);

    // Removes the image at `path` when it is a file directly inside the
    // folder (after resolving links); anything else is left alone. Never fails.
    static void deleteImage(const std::string& path);

    // The extension of a name's last component when it is only letters and
    // digits, else "image".
    static std::string safeExtension(const std::string& filename);
};

}  // namespace tilio
