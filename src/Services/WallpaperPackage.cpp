/*
 * Picks the image in a wallpaper package whose size best fits a screen. It reads the size from
 * each file name under contents/images (for example 1920x1080.jpg), sorts those candidates by
 * path, and lets PictureSizeChoice::closest choose among them.
 */
#include "Services/WallpaperPackage.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Models/PictureSizeChoice.hpp"

namespace tilio {

namespace {

// "1920x1080" as its width and height.
std::optional<std::pair<int, int>> sizeNamed(std::string_view stem) {
    // Splits at the first 'x'. "1920x1080x2" fails because the height parse stops before the end,
    // and "x1080" fails because the width is empty.
    const std::size_t x = stem.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    int width = 0, height = 0;
    const char* end = stem.data() + stem.size();
    const auto [widthEnd, widthError] = std::from_chars(stem.data(), stem.data() + x, width);
    const auto [heightEnd, heightError] = std::from_chars(stem.data() + x + 1, end, height);
    if (widthError != std::errc() || widthEnd != stem.data() + x || heightError != std::errc() || heightEnd != end)
        return std::nullopt;
    return std::pair{width, height};
}

}  // namespace

std::optional<std::filesystem::path> WallpaperPackage::bestImage(const std::filesystem::path& package, int screenWidth,
                                                                 int screenHeight) {
    std::vector<PictureSizeChoice::Candidate> candidates;
    std::error_code error;
    std::size_t seen = 0;
    for (std::filesystem::directory_iterator entry(package / "contents" / "images", error), end;
         !error && entry != end && ++seen <= maxEntries; entry.increment(error)) {
        std::error_code typeError;
        // An entry whose type cannot be read is skipped instead of throwing.
        if (!entry->is_regular_file(typeError)) continue;
        if (const auto size = sizeNamed(entry->path().stem().native()))
            candidates.push_back({size->first, size->second, entry->path().string()});
    }
    // The folder's order is the file system's; the choice among equals must not depend on it.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    const auto best = PictureSizeChoice::closest(candidates, screenWidth, screenHeight);
    if (!best) return std::nullopt;
    // best indexes the sorted vector.
    return candidates[*best].path;
}

}  // namespace tilio
