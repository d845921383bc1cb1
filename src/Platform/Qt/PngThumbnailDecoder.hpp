#pragma once

#include <cstdint>
#include <string>

#include "Platform/Images/Image.hpp"

namespace tilio {

// Reads a PNG file row by row into a picture whose longer side is at most
// `maxPixelSize` (0: full size), each output pixel the average of the source
// pixels it covers. Memory stays near one source row and the output, however
// large the file; pictures larger than the limits below are refused, so a
// small file declaring an immense picture costs nothing. A null Image when
// the file is unreadable, refused or interlaced. Safe on any thread.
class PngThumbnailDecoder {
public:
    static constexpr std::uint32_t maxSide = 32768;
    static constexpr std::uint64_t maxPixels = 256ull * 1024 * 1024;

    static Image decode(const std::string& path, int maxPixelSize);
};

}  // namespace tilio
