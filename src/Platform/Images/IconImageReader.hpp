#pragma once

#include <filesystem>
#include <optional>

#include "Platform/Images/RgbaImage.hpp"

namespace tilio {

// Decodes icon and image files for the icon cache. An ".icns" file holds
// several sizes; the reader picks the one that best serves a square of
// `pixels`: the smallest at least that large, else the largest.
class IconImageReader {
public:
    virtual ~IconImageReader() = default;
    // None when the file cannot be read or decoded.
    virtual std::optional<RgbaImage> read(const std::filesystem::path& file, int pixels) const = 0;
};

}  // namespace tilio
