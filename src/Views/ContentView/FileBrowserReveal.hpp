#pragma once

#include <memory>
#include <string>

namespace tilio {

class AlertPresenter;

// Shows an item selected in the desktop's file browser: the freedesktop FileManager1 "ShowItems"
// call on the session bus, its one URI whatever the name holds, and the folder that holds the item
// opened instead (`UrlOpener`) when there is no bus or no file manager answers. When neither can
// show it, `alerts` tells the user. The call runs in the background of the main scheduler and its
// outcome is taken on the main queue; the caller returns at once.
struct FileBrowserReveal {
    static void reveal(const std::string& fileURL, std::shared_ptr<AlertPresenter> alerts);
};

}  // namespace tilio
