#pragma once

#include <string>

#include "Models/LaunchItem.hpp"

namespace tilio {

// What makes a stored item and a scanned one the same thing: "folder:" and the
// id for a folder, else the bundle identifier, else the source path. An empty
// bundle identifier counts as none.
inline std::string identityKey(const LaunchItem& item) {
    if (item.kind == LaunchItemKind::folder) return "folder:" + item.id.toString();
    if (item.bundleIdentifier && !item.bundleIdentifier->empty()) return *item.bundleIdentifier;
    return item.sourcePath;
}

}  // namespace tilio
