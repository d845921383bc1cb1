// Feeds arbitrary bytes to the icon decoders: the .icns container and the
// PNG codec behind it. Neither may crash, and whatever decodes must be a
// whole bitmap that encodes and decodes again to itself.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Images/BasicIconImageReader.hpp"
#include "Platform/Images/PngCodec.hpp"

using namespace tilio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (int pixels : {16, 128, 1024}) {
        if (auto image = BasicIconImageReader::decode(bytes, pixels)) {
            if (image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4) __builtin_trap();
        }
    }
    if (auto image = PngCodec::decode(bytes)) {
        auto again = PngCodec::decode(PngCodec::encode(*image));
        if (!again || !(*again == *image)) __builtin_trap();
    }
    return 0;
}
