#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "Platform/Images/RgbaImage.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// PNG encoding of RGBA bitmaps, and decoding of the common non-interlaced
// forms (grey, grey with alpha, RGB, RGBA at 8 or 16 bits, and 8-bit
// palettes). Decoding checks every chunk's CRC and refuses images larger
// than `maxPixels`.
class PngCodec {
public:
    static constexpr std::uint64_t maxPixels = 64ull * 1024 * 1024;

    static std::string encode(const RgbaImage& image);
    static Result<RgbaImage> decode(std::span<const std::uint8_t> bytes);
    static Result<RgbaImage> decode(std::string_view bytes) {
        return decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // Straight to the form that is drawn (premultiplied ARGB): the same pixels as
    // decode(bytes)->toImage(), without the intermediate bitmap or the whole inflated data in memory.
    static Result<Image> decodeImage(std::span<const std::uint8_t> bytes);
    static Result<Image> decodeImage(std::string_view bytes) {
        return decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // The same, written into `storage` (room for `capacity` pixels, shared by nothing else
    // while the image is written) when the image fits, else into new storage.
    static Result<Image> decodeImage(std::span<const std::uint8_t> bytes, std::shared_ptr<std::uint32_t[]> storage,
                                     std::size_t capacity);
    static bool hasSignature(std::span<const std::uint8_t> bytes);
    // Width and height from the header, without reading further; none when there is no header.
    static std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions(std::span<const std::uint8_t> bytes);
};

}  // namespace tilio
