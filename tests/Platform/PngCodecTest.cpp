/*
 * Checks PngCodec by round-tripping images and by decoding PNG files assembled byte by byte with
 * zlib: chunks with their checksums, IHDR headers and compressed pixel rows. Both decode, which
 * gives an RgbaImage bitmap, and decodeImage, which gives an Image, must refuse the same list of
 * damaged files. For valid files, decodeImage's data must match the bitmap's toImage.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Images/PngCodec.hpp"

using namespace tilio;

namespace {

// Gives four big-endian bytes, the form PNG uses for lengths, sizes and checksums.
std::string u32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    // The checksum covers the type and data but not the length, so a chunk is length, type, data,
    // then checksum.
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return u32(static_cast<std::uint32_t>(data.size())) + body + u32(static_cast<std::uint32_t>(crc));
}

std::string header(std::uint32_t w, std::uint32_t h, char depth, char colour, char interlace = 0) {
    // The three bytes after the colour type are compression method, filter method and interlace
    // method; only interlace is varied by the tests.
    return chunk("IHDR", u32(w) + u32(h) + std::string{depth, colour, 0, 0, interlace});
}

std::string compressed(const std::string& raw) {
    // compressBound is the largest size compress can produce, so the buffer is sized for it and
    // then shrunk to the size compress reports.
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
    // i * 37 % 256 gives every channel, alpha included, many different values.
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

// Damaged or hostile files, each refused by both decoders.
std::vector<std::pair<const char*, std::string>> damagedFiles() {
    const std::string good = PngCodec::encode(RgbaImage::filled(4, 4, 0x11223344));
    std::string badCrc = good;
    // Byte 30 lies inside the IHDR checksum: 8 signature bytes, 4 length, 4 type and 13 data bytes
    // put that checksum at bytes 29 to 32.
    badCrc[30] ^= 1;
    // Four rows, each one filter byte plus four 4-byte pixels: the data a 4 x 4 RGBA image needs.
    const std::string pixels4x4(4 * (1 + 16), '\0');
    const std::string idat = compressed(pixels4x4);
    // Dropping 12 bytes removes the whole empty IEND chunk (length, type and checksum, 4 bytes
    // each). The 4 x 3 header against four rows of data gives one row too many. Filter 9 lies
    // outside the five types 0 to 4. The palette case names index 5 in a one-colour palette.
    return {
        {"empty", ""},
        {"not a PNG", "GIF89a........"},
        {"truncated", good.substr(0, good.size() - 20)},
        {"checksum", badCrc},
        {"no end", good.substr(0, good.size() - 12)},
        {"interlaced", signature + header(4, 4, 8, 6, 1) + chunk("IDAT", compressed(pixels4x4)) + chunk("IEND", "")},
        {"colour type", signature + header(4, 4, 8, 5) + chunk("IDAT", compressed(pixels4x4)) + chunk("IEND", "")},
        {"bit depth", signature + header(4, 4, 4, 0) + chunk("IDAT", compressed(pixels4x4)) + chunk("IEND", "")},
        {"short data", signature + header(4, 4, 8, 6) + chunk("IDAT", compressed("\0\0")) + chunk("IEND", "")},
        {"a row more than the image", signature + header(4, 3, 8, 6) + chunk("IDAT", idat) + chunk("IEND", "")},
        {"stream cut short", signature + header(4, 4, 8, 6) + chunk("IDAT", idat.substr(0, idat.size() - 5)) +
                                 chunk("IEND", "")},
        {"stream checksum", signature + header(4, 4, 8, 6) +
                                chunk("IDAT", idat.substr(0, idat.size() - 1) + char(idat.back() ^ 1)) +
                                chunk("IEND", "")},
        {"filter", signature + header(1, 1, 8, 6) + chunk("IDAT", compressed(std::string("\x09\1\2\3\4", 5))) +
                       chunk("IEND", "")},
        // Claims 8000 x 8000 from a few bytes: refused before any large allocation.
        {"huge", signature + header(8000, 8000, 8, 6) + chunk("IDAT", compressed("\0")) + chunk("IEND", "")},
        {"palette index", signature + header(1, 1, 8, 3) + chunk("PLTE", std::string(3, '\0')) +
                              chunk("IDAT", compressed(std::string("\0\5", 2))) + chunk("IEND", "")},
    };
}

TEST(PngCodec, RefusesDamagedOrHostileFilesWithoutCrashing) {
    // Each entry must be refused by both entry points, not only by one.
    for (const auto& [what, bytes] : damagedFiles()) {
        EXPECT_FALSE(PngCodec::decode(bytes)) << what;
        EXPECT_FALSE(PngCodec::decodeImage(bytes)) << what;
    }
}

TEST(PngCodec, DecodesStraightToTheDrawnFormWithThePixelsOfTheBitmap) {
    RgbaImage pattern = RgbaImage::filled(7, 5);
    for (std::size_t i = 0; i < pattern.pixels.size(); ++i) pattern.pixels[i] = static_cast<std::uint8_t>(i * 53 % 256);
    // Rows of `width` pixels of `bytesPerPixel` each, every row with filter type `row % 5`.
    auto raw = [](int width, int height, int bytesPerPixel) {
        std::string out;
        for (int y = 0; y < height; ++y) {
            out += char(y % 5);
            for (int i = 0; i < width * bytesPerPixel; ++i) out += char((y * 31 + i * 17) % 256);
        }
        return out;
    };
    // Rows of a 6 x 5 RGBA image with filter types 0 to 4 in turn, compressed once and reused both
    // whole and split.
    const std::string rgba = compressed(raw(6, 5, 4));
    // Splitting the stream into pieces of 3, 0, 20 and the remaining bytes checks that IDAT
    // chunks, empty ones included, are read as one stream.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"written by this codec", PngCodec::encode(pattern)},
        {"RGBA, every filter", signature + header(6, 5, 8, 6) + chunk("IDAT", rgba) + chunk("IEND", "")},
        {"RGBA data split over chunks", signature + header(6, 5, 8, 6) + chunk("IDAT", rgba.substr(0, 3)) +
                                            chunk("IDAT", "") + chunk("IDAT", rgba.substr(3, 20)) +
                                            chunk("IDAT", rgba.substr(23)) + chunk("IEND", "")},
        {"grey", signature + header(5, 4, 8, 0) + chunk("IDAT", compressed(raw(5, 4, 1))) + chunk("IEND", "")},
        {"grey and alpha", signature + header(5, 4, 8, 4) + chunk("IDAT", compressed(raw(5, 4, 2))) + chunk("IEND", "")},
        {"RGB, 16 bits", signature + header(3, 4, 16, 2) + chunk("IDAT", compressed(raw(3, 4, 6))) + chunk("IEND", "")},
        {"palette", signature + header(2, 1, 8, 3) + chunk("PLTE", std::string("\xff\0\0\0\0\xff", 6)) +
                        chunk("tRNS", std::string("\xff\x80", 2)) + chunk("IDAT", compressed(std::string("\0\0\1", 3))) +
                        chunk("IEND", "")},
    };
    for (const auto& [what, bytes] : cases) {
        const auto bitmap = PngCodec::decode(bytes);
        const auto image = PngCodec::decodeImage(bytes);
        ASSERT_TRUE(bitmap) << what << ": " << bitmap.error().message;
        ASSERT_TRUE(image) << what << ": " << image.error().message;
        // The bitmap's own conversion is the reference, so both decoders must agree on grey, grey
        // with alpha, 16-bit RGB and palette files too.
        const Image expected = bitmap->toImage();
        ASSERT_EQ(image->width(), expected.width()) << what;
        ASSERT_EQ(image->height(), expected.height()) << what;
        EXPECT_TRUE(std::equal(image->data(), image->data() + expected.width() * expected.height(), expected.data()))
            << what;
    }
}
