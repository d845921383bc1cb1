#pragma once

#include <string>

#include "Platform/Image.hpp"

namespace tilio {

class DesktopWallpaperProvider;

// Decodes pictures for the background, never larger than asked: files through
// QImageReader (scaled while reading, the file's orientation applied), the X
// root window's pixmap through its own X connection. Safe on any thread.
class QtWallpaperDecoder {
public:
    // Longer side at most maxPixelSize (0: full size); a null Image when unreadable.
    static Image decodeFile(const std::string& path, int maxPixelSize);
    static Image decodeRootPixmap(int maxPixelSize);
    // A file path, or DesktopWallpaperProvider::rootPixmapSource.
    static Image decode(const std::string& source, int maxPixelSize);

    // The process's wallpaper provider on the Qt screens and the desktop's tools, made on first use.
    static DesktopWallpaperProvider& sharedProvider();
};

}  // namespace tilio
