/*
 * Checks that QtWallpaperDecoder::decodeFile reads a picture file into an Image whose longer side
 * is fitted to the size asked for. Each test writes its picture into a temporary folder, decodes
 * it, and checks either the size and a few pixels or that a null Image comes back.
 */
#include <gtest/gtest.h>

#include "Platform/Qt/QtWallpaperDecoder.hpp"
#include "fixtures/PngPictureFiles.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::fixtures::PngPictureFiles;

TEST(QtWallpaperDecoder, ALargeSixteenBitPictureIsReadAtTheReducedSize) {
    tilio::testing::qtTestApplication();
    tilio::fixtures::TemporaryFolder folder("tilio-wallpaper");
    const auto path = folder.path() / "large.png";
    ASSERT_TRUE(writeSplitPicture(path, 6000, 4000));
    // 6000 x 4000 has a ratio of 1.5, so fitting the longer side to 2880 gives 2880 x 1920. Red
    // near the left edge and blue near the right edge show that both halves survive the reduction.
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

// Debian's desktop pictures are drawings that declare a small size; read at that size and
// stretched over the screen, the picture came out blurred.
TEST(QtWallpaperDecoder, ADrawingIsDrawnAtTheSizeAskedForWhateverSizeItDeclares) {
    tilio::testing::qtTestApplication();
    tilio::fixtures::TemporaryFolder folder("tilio-wallpaper");
    struct {
        int declaredWidth, declaredHeight, maxPixelSize;
        int width, height;
    } const cases[] = {{64, 36, 1920, 1920, 1080}, {8000, 4500, 2880, 2880, 1620}, {90, 120, 1280, 960, 1280}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.declaredWidth) + " x " + std::to_string(c.declaredHeight));
        const auto path = folder.path() / "drawing.svg";
        const std::string w = std::to_string(c.declaredWidth), h = std::to_string(c.declaredHeight);
        // A red rectangle fills the left half of the viewBox and a blue one fills the right half,
        // so the colour changes at the middle column.
        tilio::fixtures::writeFile(
            path, "<svg xmlns='http://www.w3.org/2000/svg' width='" + w + "' height='" + h + "' viewBox='0 0 " + w +
                      " " + h + "'><rect width='" + std::to_string(c.declaredWidth / 2.0) + "' height='" + h +
                      "' fill='#ff0000'/><rect x='" + std::to_string(c.declaredWidth / 2.0) + "' width='" +
                      std::to_string(c.declaredWidth / 2.0) + "' height='" + h + "' fill='#0000ff'/></svg>");
        const Image image = QtWallpaperDecoder::decodeFile(path.string(), c.maxPixelSize);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        // Drawn, not stretched: the halves meet at one sharp edge.
        EXPECT_EQ(image.pixel(c.width / 2 - 1, c.height / 2), 0xffff0000u);
        // For an image 1920 wide, column 959 must be red and column 960 blue. A small image
        // stretched with smoothing would mix the two colours there.
        EXPECT_EQ(image.pixel(c.width / 2, c.height / 2), 0xff0000ffu);
    }
}
