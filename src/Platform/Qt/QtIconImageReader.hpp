#pragma once

#include "Platform/Images/IconImageReader.hpp"

namespace tilio {

// The core's reader first (PNG files and the PNG images of ".icns" files,
// picked by size without decoding the others); what it cannot read goes
// through Qt's image plug-ins: the older ".icns" bitmap types and every
// other image format Qt knows. Safe to use from any thread.
class QtIconImageReader final : public IconImageReader {
public:
    std::optional<RgbaImage> read(const std::filesystem::path& file, int pixels) const override;
};

}  // namespace tilio
