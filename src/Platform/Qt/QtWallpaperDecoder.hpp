#pragma once

#include <string>

#include "Platform/Images/Image.hpp"

namespace tilio {

// Decodes pictures for the background, never larger than asked: files through
// QImageReader (scaled while reading, the file's orientation applied), the X
// root window's pixmap through its own X connection. Safe on any thread.
class QtWallpaperDecoder {
public:
    // Longer side at most maxPixelSize (0: full size), and an SVG drawing's
    // exactly that; a null Image when unreadable.
    static Image decodeFile(const std::string& path, int maxPixelSize);
    static Image decodeRootPixmap(int maxPixelSize);
};

}  // namespace tilio
