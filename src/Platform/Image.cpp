/*
 * Builds images whose pixels are held in a shared, read-only buffer. Bad sizes or a pixel count
 * other than width × height leave the image null.
 */
#include "Platform/Image.hpp"


namespace tilio {

Image::Image(int width, int height, std::vector<std::uint32_t> pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height)
        return;  // stays null
    width_ = width;
    height_ = height;
    pixels_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(pixels));
}

Image Image::filled(int width, int height, std::uint32_t argb) {
    // Non-positive sides give a null image instead of an empty buffer.
    if (width <= 0 || height <= 0) return {};
    return Image(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, argb));
}

}  // namespace tilio
