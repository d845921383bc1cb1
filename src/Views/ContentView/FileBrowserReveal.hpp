#pragma once

#include <string>

namespace tilio {

// Shows an item selected in the desktop's file browser: the freedesktop
// FileManager1 "ShowItems" call, else the item's folder opened.
struct FileBrowserReveal {
    static void reveal(const std::string& fileURL);
};

}  // namespace tilio
