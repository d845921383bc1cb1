/*
 * Builds Image handles from an owned vector or from shared storage, leaving the image null when a
 * side is not positive, the count is wrong or the buffer is absent.
 */
#include "Platform/Images/Image.hpp"

namespace tilio {

Image::Image(int width, int height, std::vector<std::uint32_t> pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height)
        return;  // stays null
    width_ = width;
    height_ = height;
    auto owner = std::make_shared<const std::vector<std::uint32_t>>(std::move(pixels));
    // Aliasing shared_ptr: it points at the vector's data but owns the vector, so the pixels live
    // as long as any copy of the Image.
    pixels_ = std::shared_ptr<const std::uint32_t[]>(owner, owner->data());
}

Image::Image(int width, int height, std::shared_ptr<const std::uint32_t[]> pixels) {
    if (width <= 0 || height <= 0 || !pixels) return;  // stays null
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
}

Image Image::filled(int width, int height, std::uint32_t argb) {
    if (width <= 0 || height <= 0) return {};
    return Image(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, argb));
}

}  // namespace tilio
