#pragma once

#include <filesystem>

namespace tilio {

// True when `path` is `folder` or lies inside it, compared by whole path
// components after lexical normalisation ("/Users/ann" does not contain "/Users/anna").
inline bool isPathWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto normalize = [](const std::filesystem::path& p) {
        auto normal = p.lexically_normal();
        if (normal.has_filename() || normal == normal.root_path()) return normal;
        return normal.parent_path();  // drops the empty element a trailing separator leaves
    };
    const auto a = normalize(path);
    const auto b = normalize(folder);
    if (a.empty() || b.empty()) return false;
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai)
        if (ai == a.end() || *ai != *bi) return false;
    return true;
}

}  // namespace tilio
