#pragma once

#include <string>

namespace tilio {

// Shows an item selected in the desktop's file browser: the freedesktop
// FileManager1 "ShowItems" call, and the item's folder opened instead when
// the call cannot be sent or no file manager takes it. The reply is awaited
// on the event loop; the caller returns at once.
struct FileBrowserReveal {
    static void reveal(const std::string& fileURL);
};

}  // namespace tilio
