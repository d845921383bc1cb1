#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tilio {

// An immutable bitmap shared by handle. Pixels are 32-bit premultiplied ARGB
// in native byte order (0xAARRGGBB as a uint32), rows top to bottom with no
// padding, so the toolkit can draw them without a copy. A default Image is null.
class Image {
public:
    Image() = default;
    // Takes the pixels; `pixels.size()` must be width × height.
    Image(int width, int height, std::vector<std::uint32_t> pixels);
    // Shares pixels that `pixels` keeps alive (width × height of them); the owner never changes them.
    Image(int width, int height, std::shared_ptr<const std::uint32_t[]> pixels);
    static Image filled(int width, int height, std::uint32_t argbPremultiplied);
    // Pixels that `write(std::uint32_t* pixels)` sets, every one of them, before
    // the image is shared; nothing is cleared first. Null when `write` returns false.
    template <class Write>
    static Image written(int width, int height, Write&& write) {
        if (width <= 0 || height <= 0) return {};
        auto pixels = std::make_shared_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(width) * height);
        if (!write(pixels.get())) return {};
        return Image(width, height, std::shared_ptr<const std::uint32_t[]>(std::move(pixels)));
    }

    bool isNull() const { return !pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint32_t* data() const { return pixels_.get(); }
    std::uint32_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    std::size_t byteCount() const {
        return pixels_ ? static_cast<std::size_t>(width_) * height_ * sizeof(std::uint32_t) : 0;
    }

    // Same pixel storage (not merely equal pixels).
    bool isSameAs(const Image& other) const { return pixels_ == other.pixels_; }
    // How many images share this one's pixel storage, this one included.
    long sharedBy() const { return pixels_.use_count(); }
    bool operator==(const Image& other) const { return isSameAs(other); }

private:
    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<const std::uint32_t[]> pixels_;
};

}  // namespace tilio
