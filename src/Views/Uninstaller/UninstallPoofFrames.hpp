#pragma once

#include <QImage>
#include <filesystem>
#include <vector>

namespace tilio {

// The five frames of the poof: a puff of smoke that bursts out of the icon's
// place and thins away. The program plays the ones in its resources
// ("Poof/poof1.png" … "poof5.png"), which were drawn by `make`.
struct UninstallPoofFrames {
    static constexpr int bundledSide = 264;  // the largest icon (132 points) at twice the scale

    // Drawn by code, square, `side` pixels.
    static std::vector<QImage> make(int side);
    // The frames read from `resources`/Poof, decoded afresh; none unless all five load.
    static std::vector<QImage> loadBundled(const std::filesystem::path& resources);
    static std::filesystem::path bundledPath(const std::filesystem::path& resources, int number);
};

}  // namespace tilio
