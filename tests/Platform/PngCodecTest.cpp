#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "Platform/PngCodec.hpp"

using namespace tilio;

namespace {

std::string u32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return u32(static_cast<std::uint32_t>(data.size())) + body + u32(static_cast<std::uint32_t>(crc));
}

std::string header(std::uint32_t w, std::uint32_t h, char depth, char colour, char interlace = 0) {
    return chunk("IHDR", u32(w) + u32(h) + std::string{depth, colour, 0, 0, interlace});
}

std::string compressed(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

const std::string signature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

TEST(PngCodec, RoundTripsEveryPixelIncludingTransparency) {
    RgbaImage image = RgbaImage::filled(7, 5);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 37 % 256);
    auto decoded = PngCodec::decode(PngCodec::encode(image));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, image);
}

TEST(PngCodec, ReadsPaletteImagesWithTransparency) {
    // 2 x 1, palette of red and half-transparent blue.
    const std::string png = signature + header(2, 1, 8, 3) + chunk("PLTE", std::string("\xff\0\0\0\0\xff", 6)) +
                            chunk("tRNS", std::string("\xff\x80", 2)) +
                            chunk("IDAT", compressed(std::string("\0\0\1", 3))) + chunk("IEND", "");
    auto decoded = PngCodec::decode(png);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
}

TEST(PngCodec, RefusesDamagedOrHostileFilesWithoutCrashing) {
    const std::string good = PngCodec::encode(RgbaImage::filled(4, 4, 0x11223344));
    std::string badCrc = good;
    badCrc[30] ^= 1;
    const std::string pixels4x4(4 * (1 + 16), '\0');
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"not a PNG", "GIF89a........"},
        {"truncated", good.substr(0, good.size() - 20)},
        {"checksum", badCrc},
        {"no end", good.substr(0, good.size() - 12)},
        {"interlaced", signature + header(4, 4, 8, 6, 1) + chunk("IDAT", compressed(pixels4x4)) + chunk("IEND", "")},
        {"colour type", signature + header(4, 4, 8, 5) + chunk("IDAT", compressed(pixels4x4)) + chunk("IEND", "")},
        {"bit depth", signature + header(4, 4, 4, 0) + chunk("IDAT", compressed(pixels4x4)) + chunk("IEND", "")},
        {"short data", signature + header(4, 4, 8, 6) + chunk("IDAT", compressed("\0\0")) + chunk("IEND", "")},
        {"filter", signature + header(1, 1, 8, 6) + chunk("IDAT", compressed(std::string("\x09\1\2\3\4", 5))) +
                       chunk("IEND", "")},
        // Claims 8000 x 8000 from a few bytes: refused before any large allocation.
        {"huge", signature + header(8000, 8000, 8, 6) + chunk("IDAT", compressed("\0")) + chunk("IEND", "")},
        {"palette index", signature + header(1, 1, 8, 3) + chunk("PLTE", std::string(3, '\0')) +
                              chunk("IDAT", compressed(std::string("\0\5", 2))) + chunk("IEND", "")},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(PngCodec::decode(bytes)) << what;
}
