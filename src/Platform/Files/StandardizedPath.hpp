#pragma once

#include <filesystem>
#include <string>

namespace tilio {

// The text of `path` with "." and ".." resolved lexically and no trailing "/"
// (the root stays "/"); symbolic links are not looked at.
inline std::string standardizedPath(const std::filesystem::path& path) {
    auto text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace tilio
