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
