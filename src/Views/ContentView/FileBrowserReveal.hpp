#pragma once

#include <string>

namespace tilio {

// Shows an item selected in the desktop's file browser: the freedesktop
// FileManager1 "ShowItems" call, and the item's folder opened instead
// (`UrlOpener`) when the call cannot be sent or no file manager takes it.
// The call runs in the background of the main scheduler and its outcome is
// taken on the main queue; the caller returns at once.
struct FileBrowserReveal {
    static void reveal(const std::string& fileURL);
};

}  // namespace tilio
