#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Images/ImageFilter.hpp"
#include "Platform/Images/ImageFilterStage.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"

using namespace tilio;

namespace {

int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Left half black, right half white, opaque.
Image edge(int w, int h) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y) * w + x] = x < w / 2 ? 0xFF000000 : 0xFFFFFFFF;
    return Image(w, h, std::move(pixels));
}

}  // namespace

TEST(ImageFilter, BlurSpreadsAnEdgeSymmetricallyAndKeepsThePictureOpaque) {
    Image source = edge(200, 40);
    Image blurred = ImageFilter::blurred(source, 24);
    ASSERT_EQ(blurred.width(), 200);
    int left = channel(blurred.pixel(100 - 6, 20), 16), right = channel(blurred.pixel(100 + 5, 20), 16);
    EXPECT_GT(left, 30);
    EXPECT_LT(right, 225);
    EXPECT_NEAR(left + right, 255, 6);
    EXPECT_EQ(channel(blurred.pixel(2, 20), 16), 0);  // far from the edge nothing changes
    EXPECT_EQ(channel(blurred.pixel(197, 20), 16), 255);
    for (int x : {0, 99, 100, 199}) EXPECT_EQ(blurred.pixel(x, 0) >> 24, 0xFFu) << x;  // edges stay opaque
    EXPECT_TRUE(ImageFilter::blurred(source, 0).isSameAs(source));
    EXPECT_TRUE(ImageFilter::blurred(source, -3).isSameAs(source));
}

TEST(ImageFilter, ColourControlsMatchTheirMatrix) {
    struct {
        std::uint32_t in;
        ColorControls controls;
        int r, g, b;
    } const cases[] = {
        {0xFF808080, {1, 1, 0.1}, 154, 154, 154},    // brightness adds
        {0xFF404040, {1, 2, 0}, 1, 1, 1},            // contrast about mid grey: 64 → 1
        {0xFFFF0000, {0, 1, 0}, 54, 54, 54},         // no saturation: luma
        {0xFFFF0000, {1.14, 1.06, -0.035}, 255, 0, 0},  // the wallpaper's controls, clamped
        {0x80800000, {1, 1, 0.1}, 255, 25, 25},      // premultiplied half alpha: works on straight colour
    };
    for (const auto& c : cases) {
        std::uint32_t p = ImageFilter::colorControlled(Image(1, 1, {c.in}), c.controls).pixel(0, 0);
        int a = p >> 24;
        auto straight = [a](int v) { return a == 255 ? v : v * 255 / a; };
        EXPECT_NEAR(straight(channel(p, 16)), c.r, 2) << std::hex << c.in;
        EXPECT_NEAR(straight(channel(p, 8)), c.g, 2) << std::hex << c.in;
        EXPECT_NEAR(straight(channel(p, 0)), c.b, 2) << std::hex << c.in;
        EXPECT_EQ(a, static_cast<int>(c.in >> 24));
    }
}

TEST(ImageFilter, WideBlursWorkOnAReducedPicture) {
    EXPECT_EQ(ImageFilter::reductionFactor(0), 1);
    EXPECT_EQ(ImageFilter::reductionFactor(12), 1);
    EXPECT_EQ(ImageFilter::reductionFactor(24), 3);
    EXPECT_EQ(ImageFilter::reductionFactor(48), 6);
    Image small = ImageFilter::downsampled(Image(7, 3, std::vector<std::uint32_t>(21, 0xFF102030)), 3);
    EXPECT_EQ(small.width(), 3);
    EXPECT_EQ(small.height(), 1);
    EXPECT_EQ(small.pixel(2, 0), 0xFF102030u);  // the narrow last column averages what it has
    Image filtered = ImageFilter::filtered(edge(600, 60), 48, {});
    EXPECT_EQ(filtered.width(), 100);
    EXPECT_EQ(filtered.height(), 10);
}

TEST(ImageFilterStage, FiltersInTheBackgroundOnceAndAnswersRepeatsFromItsCache) {
    ManualScheduler scheduler;
    ImageFilterStage stage(&scheduler, 2);
    Image picture = edge(60, 20);
    ImageFilterStage::Request request{picture, 24, {}};
    std::vector<Image> results;
    stage.filter(request, [&](Image image) { results.push_back(image); });
    EXPECT_TRUE(results.empty());  // never on the caller's stack
    EXPECT_EQ(scheduler.pendingBackgroundTasks(), 1u);
    scheduler.runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(stage.cached(request));
    stage.filter(request, [&](Image image) { results.push_back(image); });
    scheduler.runUntilIdle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1].isSameAs(results[0]));
    EXPECT_EQ(stage.runs(), 1u);
    // Another radius, or equal pixels in another picture, is other work.
    EXPECT_FALSE(stage.cached({picture, 12, {}}));
    EXPECT_FALSE(stage.cached({edge(60, 20), 24, {}}));
}

// The stage kept the last few pictures it filtered alive, with their results: a monitor that
// changed size a few times left the parked program holding a picture for each size it had had.
TEST(ImageFilterStage, KeepsNoResultForAPictureNobodyElseHolds) {
    ManualScheduler scheduler;
    ImageFilterStage stage(&scheduler, 6);
    std::vector<Image> pictures{edge(60, 20), edge(60, 20), edge(60, 20)};
    for (const Image& picture : pictures) stage.filter({picture, 24, {}}, [](Image) {});
    scheduler.runUntilIdle();
    ASSERT_EQ(stage.resultsKept(), 3u);
    stage.releaseUnheld();
    EXPECT_EQ(stage.resultsKept(), 3u) << "each picture is still held";

    pictures.erase(pictures.begin());
    stage.releaseUnheld();
    EXPECT_EQ(stage.resultsKept(), 2u);
    EXPECT_TRUE(stage.cached({pictures[0], 24, {}}));

    // The next request lets go of results nobody can ask for, as well.
    pictures.erase(pictures.begin());
    stage.filter({pictures[0], 12, {}}, [](Image) {});
    scheduler.runUntilIdle();
    EXPECT_EQ(stage.resultsKept(), 2u);
    EXPECT_TRUE(stage.cached({pictures[0], 24, {}}) && stage.cached({pictures[0], 12, {}}));
}
