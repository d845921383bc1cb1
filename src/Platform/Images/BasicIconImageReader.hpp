#pragma once

#include <cstdint>
#include <span>

#include "Platform/Images/IconImageReader.hpp"

namespace tilio {

// The reader of the toolkit-free core: PNG files, and ".icns" files through
// their PNG-based images (the types icp4 to icp6 and ic07 to ic14).
class BasicIconImageReader final : public IconImageReader {
public:
    std::optional<RgbaImage> read(const std::filesystem::path& file, int pixels) const override;
    // The same for the bytes of a file.
    static std::optional<RgbaImage> decode(std::span<const std::uint8_t> bytes, int pixels);

    // No icon is drawn larger: bigger images are refused from their header, before any decoding.
    static constexpr std::uint32_t largestSide = 1024;
    static constexpr std::size_t largestFile = 64 * 1024 * 1024;
    // True for a PNG, or an ".icns" holding a PNG, wider or taller than `largestSide`.
    static bool holdsOversizedImage(std::span<const std::uint8_t> bytes);
};

}  // namespace tilio
