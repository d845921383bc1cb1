/*
 * Tests the two IconImageReader implementations, QtIconImageReader and BasicIconImageReader, on
 * the same icon files built by fixtures. It also tests the core PngCodec against Qt's PNG reading
 * and writing. writeRainbowIcns gives each size its own colour, so the size a reader picked can be
 * told from its pixels. The cases cover choosing a size, missing and malformed files, a 1024-pixel
 * limit checked from the header, Qt's own icns plugin, a format only Qt reads, and PNGs written in
 * several QImage formats.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <memory>

#include <QString>

#include "Platform/Images/BasicIconImageReader.hpp"
#include "Platform/Images/PngCodec.hpp"
#include "Platform/Qt/QtIconImageReader.hpp"
#include "fixtures/BundleFiles.hpp"
#include "fixtures/IconArt.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::fixtures;

namespace {

// An icns whose every size has its own colour, so the chosen one can be told.
std::filesystem::path writeRainbowIcns(const TemporaryFolder& folder) {
    std::vector<RgbaImage> images;
    // Sizes double from 16 to 1024, giving seven images. The i-th is 16 · 2^i pixels in
    // sampleColour(i).
    for (int i = 0, size = 16; size <= 1024; ++i, size *= 2) images.push_back(drawAppIcon(size, sampleColour(i), "R"));
    const auto file = folder / "Rainbow.icns";
    writeFile(file, encodeIcns(images));
    return file;
}

TEST(IconImageReaders, PickTheSmallestImageAtLeastAsLargeElseTheLargest) {
    TemporaryFolder folder("tilio-icns");
    const auto file = writeRainbowIcns(folder);
    const std::vector<std::pair<std::string, std::shared_ptr<IconImageReader>>> readers{
        {"Qt", std::make_shared<QtIconImageReader>()}, {"core", std::make_shared<BasicIconImageReader>()}};
    // Pairs of requested size and expected width. 100 lies between 64 and 128, so it gets 128.
    // 5000 exceeds every size, so it gets the largest, 1024. 1 gets the smallest, 16.
    const std::vector<std::pair<int, int>> cases{{1, 16}, {16, 16}, {100, 128}, {128, 128}, {300, 512}, {5000, 1024}};
    for (const auto& [name, reader] : readers) {
        for (const auto& [requested, chosen] : cases) {
            auto image = reader->read(file, requested);
            ASSERT_TRUE(image) << name;
            EXPECT_EQ(image->width, chosen) << name << " for " << requested;
            // __builtin_ctz(chosen) − 4 recovers the index the size was written with: 128 = 2^7
            // gives 3.
            EXPECT_EQ(*image, drawAppIcon(chosen, sampleColour(__builtin_ctz(chosen) - 4), "R")) << name;
        }
        // A missing file must give an empty result from read.
        EXPECT_FALSE(reader->read(folder / "missing.icns", 64)) << name;
        // These bytes are not a readable icon, and both readers must return nothing for them.
        writeFile(folder / "bad.icns", "icns\0\0\0\x10garbage!");
        EXPECT_FALSE(reader->read(folder / "bad.icns", 64)) << name;
    }
}

// An icon never needs more than 1024 × 1024: both readers refuse larger images from their header, so a
// small file cannot cost a gigabyte, and an .icns falls back to its images of a reasonable size.
TEST(IconImageReaders, ImagesLargerThan1024PixelsAreRefusedBeforeDecoding) {
    TemporaryFolder folder("tilio-icon-bomb");
    // A 128-pixel PNG within the limit, placed beside an oversized image in the last case.
    const std::string small = PngCodec::encode(drawAppIcon(128, sampleColour(3), "S"));
    struct Case {
        const char* name;
        std::string bytes;
        int width;  // 0: refused
    };
    // 1024 pixels is accepted, while one pixel over on either axis is refused.
    const std::vector<Case> cases{
        {"a PNG of 1024 × 1024", encodeBlankPng(1024, 1024), 1024},
        {"a PNG of 1025 × 1", encodeBlankPng(1025, 1), 0},
        {"a PNG of 1 × 1025", encodeBlankPng(1, 1025), 0},
        {"a PNG of 8192 × 8192", encodeBlankPng(8192, 8192), 0},
        {"an icns whose 1024 image is 1024 × 1024", encodeIcns({{"ic10", encodeBlankPng(1024, 1024)}}), 1024},
        {"an icns whose 1024 image is 8192 × 8192", encodeIcns({{"ic10", encodeBlankPng(8192, 8192)}}), 0},
        {"an icns whose 1024 image is 8192 × 8192, beside a sound 128", encodeIcns({{"ic10", encodeBlankPng(8192, 8192)}, {"ic07", small}}), 128},
    };
    const std::vector<std::pair<std::string, std::shared_ptr<IconImageReader>>> readers{
        {"Qt", std::make_shared<QtIconImageReader>()}, {"core", std::make_shared<BasicIconImageReader>()}};
    for (const Case& c : cases) {
        // Files whose bytes start with "icns" are named .icns, the rest .png.
        const auto file = folder / (std::string(c.name) + (c.bytes.starts_with("icns") ? ".icns" : ".png"));
        writeFile(file, c.bytes);
        for (const auto& [name, reader] : readers) {
            // Asks for 1024, so the largest acceptable image is picked. The icns whose 8192 image
            // is refused falls back to its 128.
            const auto image = reader->read(file, 1024);
            EXPECT_EQ(image ? image->width : 0, c.width) << c.name << ", " << name;
        }
    }
}

TEST(IconImageReaders, QtsOwnIcnsPluginReadsEverySizeOfTheSampleIcons) {
    TemporaryFolder folder("tilio-icns");
    const auto file = writeRainbowIcns(folder);
    const QString name = QString::fromStdString(file.string());
    // Qt's image reader sees each of the seven sizes as a separate image.
    ASSERT_EQ(QImageReader(name).imageCount(), 7);
    for (int i = 0; i < 7; ++i) {
        QImageReader reader(name);
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
        // 16 << i is the size of the i-th image, matching the order it was written in.
        const RgbaImage expected = drawAppIcon(16 << i, sampleColour(i), "R");
        ASSERT_EQ(image.width(), expected.width);
        // Compares the RGBA pixel bytes exactly, so any colour or alpha change fails.
        EXPECT_EQ(0, std::memcmp(image.constBits(), expected.pixels.data(), expected.pixels.size())) << i;
    }
}

TEST(QtIconImageReader, ReadsWhatOnlyQtCanDecode) {
    TemporaryFolder folder("tilio-qtimage");
    const RgbaImage art = drawAppIcon(48, 0xCC4422, "B");
    // Wraps art's pixel buffer without copying, 48 four-byte pixels a row. It stays valid only
    // while art lives.
    QImage source(reinterpret_cast<const uchar*>(art.pixels.data()), 48, 48, 48 * 4, QImage::Format_RGBA8888);
    const auto file = folder / "Icon.bmp";
    // BMP is a format the core reader does not decode, so only the Qt reader should succeed.
    ASSERT_TRUE(source.convertToFormat(QImage::Format_ARGB32).save(QString::fromStdString(file.string()), "BMP"));
    EXPECT_FALSE(BasicIconImageReader().read(file, 48));
    auto image = QtIconImageReader().read(file, 48);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 48);
    // Compares one pixel inside the icon with the source art.
    EXPECT_EQ(*image->pixel(24, 10), *art.pixel(24, 10));
}

// The core's PNG codec against Qt's, both ways.
TEST(PngCodecInterop, QtReadsOurFilesAndWeReadQtsCommonForms) {
    const RgbaImage art = drawAppIcon(64, 0x33AA77, "Q");
    // The core's encoded PNG must decode in Qt and give back the same pixels.
    QImage fromOurs = QImage::fromData(QByteArray::fromStdString(PngCodec::encode(art)), "PNG");
    ASSERT_FALSE(fromOurs.isNull());
    fromOurs = fromOurs.convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(fromOurs.width(), 64);
    EXPECT_EQ(0, std::memcmp(fromOurs.constBits(), art.pixels.data(), art.pixels.size()));

    QImage source(reinterpret_cast<const uchar*>(art.pixels.data()), 64, 64, 64 * 4, QImage::Format_RGBA8888);
    // Each format is saved by Qt as PNG, so the core decoder meets several of the PNG forms Qt
    // writes.
    for (auto format : {QImage::Format_RGBA8888, QImage::Format_RGB32, QImage::Format_Grayscale8,
                        QImage::Format_Indexed8, QImage::Format_RGBA64}) {
        QImage converted = source.convertToFormat(format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(converted.save(&buffer, "PNG"));
        // bytes.size() is signed, so it is cast to std::size_t for string_view.
        auto decoded = PngCodec::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        ASSERT_TRUE(decoded) << format << ": " << decoded.error().message;
        // The expected pixels are Qt's own conversion of the saved image, so grey or indexed
        // formats are compared with what they actually hold rather than with the original art.
        const QImage expected = converted.convertToFormat(QImage::Format_RGBA8888);
        EXPECT_EQ(0, std::memcmp(expected.constBits(), decoded->pixels.data(), decoded->pixels.size())) << format;
    }
}

}  // namespace
