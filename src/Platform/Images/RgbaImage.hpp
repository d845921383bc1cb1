#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Images/Image.hpp"

namespace tilio {

// A bitmap of straight (not premultiplied) 8-bit RGBA pixels, rows top to
// bottom without padding: the form PNG files hold. `Image` is the form that
// is drawn.
struct RgbaImage {
    int width = 0;
    int height = 0;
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

    // Premultiplied ARGB for drawing, and back (colours under low alpha lose precision).
    Image toImage() const;
    static RgbaImage fromImage(const Image& image);
    // One straight RGBA pixel (4 bytes) as premultiplied ARGB.
    static std::uint32_t premultiplied(const std::uint8_t* rgba) {
        const std::uint32_t a = rgba[3];
        if (a == 255) return 0xff000000u | (std::uint32_t(rgba[0]) << 16) | (std::uint32_t(rgba[1]) << 8) | rgba[2];
        if (a == 0) return 0;
        auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        return (a << 24) | (mul(rgba[0]) << 16) | (mul(rgba[1]) << 8) | mul(rgba[2]);
    }

    bool operator==(const RgbaImage&) const = default;
};

}  // namespace tilio
