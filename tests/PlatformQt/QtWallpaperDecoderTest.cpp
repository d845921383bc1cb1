#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "Platform/Qt/QtWallpaperDecoder.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

// A 16-bit RGB picture, its left half red and its right half blue, written row by row.
void writeSplitPicture(const std::filesystem::path& path, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(width) * 6, 0);
    for (int x = 0; x < width; ++x) {
        png_byte* p = &row[std::size_t(x) * 6];
        (x < width / 2 ? p[0] : p[4]) = 0xff;  // high bytes: the 16-bit samples are big-endian
        (x < width / 2 ? p[1] : p[5]) = 0xff;
    }
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A file of a few dozen bytes whose header declares width × height 8-bit RGBA pixels.
void writeDeclaredPicture(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    auto bigEndian = [](std::string& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xff));
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        bigEndian(out, std::uint32_t(data.size()));
        const std::string body = type + data;
        out += body;
        bigEndian(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string header;
    bigEndian(header, width);
    bigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string file("\x89PNG\r\n\x1a\n", 8);
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11));
    chunk(file, "IEND", "");
    std::ofstream(path, std::ios::binary) << file;
}

}  // namespace

TEST(QtWallpaperDecoder, ALargeSixteenBitPictureIsReadAtTheReducedSize) {
    tilio::testing::qtTestApplication();
    tilio::fixtures::TemporaryFolder folder("tilio-wallpaper");
    const auto path = folder.path() / "large.png";
    writeSplitPicture(path, 6000, 4000);
    const Image image = QtWallpaperDecoder::decodeFile(path.string(), 2880);
    ASSERT_FALSE(image.isNull()) << "a valid picture fell back to the gradient";
    EXPECT_EQ(image.width(), 2880);
    EXPECT_EQ(image.height(), 1920);
    EXPECT_EQ(image.pixel(10, 960), 0xffff0000u);
    EXPECT_EQ(image.pixel(2870, 960), 0xff0000ffu);
}

TEST(QtWallpaperDecoder, APictureDeclaringAnImmenseSizeIsRefused) {
    tilio::testing::qtTestApplication();
    tilio::fixtures::TemporaryFolder folder("tilio-wallpaper");
    const struct {
        std::uint32_t width, height;
    } sizes[] = {{30000, 30000}, {100000, 100000}, {1u << 30, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const auto path = folder.path() / "bomb.png";
        writeDeclaredPicture(path, size.width, size.height);
        EXPECT_TRUE(QtWallpaperDecoder::decodeFile(path.string(), 2880).isNull());
    }
}
