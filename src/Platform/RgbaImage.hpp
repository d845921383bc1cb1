#pragma once

#include <cstdint>
#include <vector>

namespace tilio {

// A bitmap of straight (not premultiplied) 8-bit RGBA pixels, rows top to
// bottom without padding, plus the size in points it stands for (0 means
// one point a pixel).
struct RgbaImage {
    int width = 0;
    int height = 0;
    double pointWidth = 0;
    double pointHeight = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    static RgbaImage filled(int width, int height, std::uint32_t rgba = 0);

    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::size_t byteCount() const { return pixels.size(); }
    std::uint8_t* pixel(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* pixel(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }

    // Resampled to the given pixel size: area averaging when shrinking,
    // bilinear when growing, both in premultiplied space so that
    // transparent pixels do not darken the edges.
    RgbaImage scaled(int newWidth, int newHeight) const;

    bool operator==(const RgbaImage&) const = default;
};

}  // namespace tilio
