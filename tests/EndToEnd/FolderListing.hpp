#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace tilio::testing {

// Every path under `root` (relative, "/" for folders), with file sizes: a picture of a
// folder to compare before and after.
inline std::map<std::string, std::uintmax_t> folderListing(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::uintmax_t> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Lexically: a file the program renames meanwhile (a temporary one) has no canonical path.
        const std::string relative = it->path().lexically_relative(root).string();
        if (it->is_directory(error) && !it->is_symlink(error)) entries[relative + "/"] = 0;
        else entries[relative] = it->is_symlink(error) ? 0 : it->file_size(error);
    }
    return entries;
}

}  // namespace tilio::testing
